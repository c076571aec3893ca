#pragma once
// What the local media device takes from the running job and gives back to it. The engine
// fills one per job from the job's parameters, keeps it for the life of the job, and hands
// it to the device handle when it attaches a device; the device writes back the last media
// number and the span-to-medium table.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "devices/span_media_table.h"

namespace qr::dev {

// What a disc job asks of the disc (the job script's disc settings).
struct disc_settings {
  std::string drive_path;  // its first letter names the drive
  bool burnproof = true;
  unsigned long speed = 0;  // KB/s; 0: the drive's maximum
  bool test = false;
  int erase = 0;            // 0 append, 1 quick erase, 2 full erase
  bool close_disc = false;
  const std::atomic<bool>* cancel = nullptr;  // set by the job stop while a write runs
};

struct device_job {
  std::string media_label;   // a leading '*' takes the medium's label, or makes one
  int timeout = 0;           // seconds; half of it bounds the waits for a set file
  std::string activity;      // "backup", "backupverify", "restore", "rebuild", ...
  std::string job_key;       // eight lower-case hexadecimal digits
  int disc_read = 0;         // reading a set from disc
  bool disc_burn = false;    // a backup staged on disk and burnt to CD or DVD
  disc_settings disc;
  int restore_start_sequence = -1;     // from a restore selection's "seq"; -1 when absent
  int64_t restore_start_offset = -1;   // from its "offset"; -1 when absent
  int last_media_number = -1;          // set by a read that met the set's end
  // An import reads tapes without the buffering thread. The engine says so here rather than
  // through the environment, which other threads may be reading at the time.
  bool tape_unbuffered = false;
  span_media_table spans;

  // Tapes. The device may change the label, the URL and the set number as it finds the tape.
  std::string device_name;   // the drive (and changer slots) the tape API reserves and opens
  std::string set_name;      // the part after '\\' of the job's tape URL
  std::string device_url;    // the job's device URL
  bool overwrite = true;     // false: append the set behind the tape's last one
  bool autoformat = false;   // a tape without a set header may be written without asking
  bool retension = false;
  bool eject = false;        // tapes, and discs read to their end, come out at the close
  int tape_set_number = 0;   // the set to read; after a backup the set written; 0 not given
  std::string rebuild_record_id;  // an import: the set id of the tape set, "%lx"
  // Any read of a tape: the set id ("%lx") of the set found where the job's set was looked
  // for, which another backup may have written over; empty when its header was not read.
  std::string read_set_id;
  // Shows the job's status text and the device text ("tape://drive, Backup set 2").
  std::function<void(const std::string& status)> show_status;
  // The job's status text as it stands, so that a wait for the user can show its own and
  // give the job's back afterwards.
  std::function<std::string()> status_text;
  std::function<void(const std::string& device)> show_device;
  // Pause between attempts to open a set file that is not there yet (tests shorten it).
  int retry_pause_ms = 2000;
  // Whether the job was asked to stop (at once or after the file): a wait for a drive that
  // another user's write holds ends with it. Unset: never.
  std::function<bool()> stopped;

  // Whose sets the job may read or write over on a shared medium, as the engine decides; null
  // where nothing is checked (a job that runs as the process itself). Each says in the job's
  // log why it refused, and a refusal sets refused_by_rights; the device then reads, records
  // and writes nothing of the medium.
  // A read found the set `set_id` ("%lx", empty when its header could not be read) on a tape.
  std::function<bool(const std::string& set_id)> admits_tape_set;
  // A write from the start of the loaded tape would replace what it holds: the volume its
  // header names (0: none of ours), and whether the tape holds nothing at all.
  std::function<bool(uint32_t volume, bool blank)> may_write_over_tape;
  // A disc backup would erase the disc in the drive of `letter`, or replace a set on it;
  // `blank` when the disc holds no session.
  std::function<bool(char letter, bool blank)> may_write_over_disc;
  bool refused_by_rights = false;
};

}  // namespace qr::dev
