#pragma once
// The disc in an emulated CD/DVD writer: what kind it is, its sessions and tracks as the
// drive has recorded them, and the blocks themselves. The state lives in "medium.txt" and the
// blocks in the sparse image "medium.img" (2048-byte blocks, block n at offset n * 2048), both
// in the drive's folder (the image the folder owner's alone, 0600, as every medium file is),
// so the disc and its history survive between processes. No
// "medium.txt" means an empty tray.
//
// medium.txt (written by a test to insert a disc, then kept by the drive):
//   kind=cdr|cdrw|cdrom|dvdrom|dvdr|dvdrw|dvdpr|dvdprw|dvdram     required
//   capacity=blocks          default 359844 for CDs, 2295104 for DVDs
//   tracks=n                 recorded tracks; track<i>=session start reserved written closed
//                            (reserved 0: the track grows until closed)
//   closed_sessions=n, finalized=0|1, formatted=0|1 (DVD-RW restricted overwrite, DVD+RW,
//   DVD-RAM), bg_format=0..3 (DVD+RW background format: none, incomplete, running, complete),
//   lead_in=MM:SS:FF         a CD's ATIP lead-in start (default 97:26:66)

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scsi/device_folder.h"
#include "platform/scsi/key_values.h"

namespace qr::scsi {

inline constexpr char mmc_medium_state[] = "medium.txt";
inline constexpr char mmc_medium_image[] = "medium.img";
inline constexpr uint32_t mmc_block = 2048;

enum class mmc_kind : uint8_t { cdr, cdrw, cdrom, dvdrom, dvdr, dvdrw, dvdpr, dvdprw, dvdram };

// The name a kind has in medium.txt and in the drive's "writes=" setting; false when unknown.
bool mmc_kind_of(const std::string& name, mmc_kind& kind);
const char* mmc_kind_name(mmc_kind kind);

struct mmc_track {
  uint32_t session = 1;
  uint32_t start = 0;
  uint32_t reserved = 0;  // 0: grows (an invisible track) until closed
  uint32_t written = 0;
  bool closed = false;
  bool virtual_track = false;  // the empty invisible track a disc offers after its last one

  uint32_t next_writable() const { return start + written; }
  uint32_t end() const { return start + (reserved ? reserved : written); }
};

// Disc status and session status values of READ DISC INFORMATION.
enum mmc_status : uint8_t { status_empty = 0, status_incomplete = 1, status_appendable = 2,
                            status_complete = 3 };

class mmc_medium {
 public:
  // False when the folder holds no disc or its state is unreadable.
  bool load(const device_folder& folder);
  bool save(const device_folder& folder) const;

  mmc_kind kind() const { return kind_; }
  bool is_cd() const;
  bool is_dvd() const { return !is_cd(); }
  bool erasable() const;          // CD-RW, DVD-RW, DVD+RW, DVD-RAM
  bool recordable() const;        // not a pressed disc
  bool overwritable() const;      // written anywhere: DVD+RW, DVD-RAM, formatted DVD-RW
  uint32_t capacity() const { return capacity_; }

  // The tracks as the drive reports them: the recorded ones, then the empty invisible track
  // while the disc can take more; an overwritable disc is one track over its whole capacity.
  std::vector<mmc_track> visible_tracks() const;
  uint8_t disc_status() const;
  uint8_t last_session_status() const;
  uint32_t session_count() const;  // counting the open (possibly empty) session
  uint32_t used_blocks() const;    // the end of the last recorded track
  uint8_t bg_format() const { return bg_format_; }
  void lead_in(uint8_t& m, uint8_t& s, uint8_t& f) const;

  // WRITE at `address`: only at a track's next writable address on sequential media. The
  // answer is 0 when allowed, else the ASC (21h: address out of range or not writable).
  uint8_t check_write(uint32_t address, uint32_t count) const;
  void note_written(uint32_t address, uint32_t count);

  bool reserve(uint32_t blocks);               // RESERVE TRACK at the invisible track
  bool close_track(uint32_t number);           // false for a number that names no track
  void close_session(bool finalize);
  void blank(bool whole, const device_folder& folder);
  void format(bool overwrite);                 // DVD-RW quick format, DVD-RAM, DVD+RW
  void set_bg_format(uint8_t status) { bg_format_ = status; }
  void grow() { finalized_ = false; }

 private:
  mmc_kind kind_ = mmc_kind::cdr;
  uint32_t capacity_ = 0;
  std::vector<mmc_track> tracks_;
  uint32_t closed_sessions_ = 0;
  bool finalized_ = false;
  bool formatted_ = false;
  uint8_t bg_format_ = 0;
  std::string lead_in_;
};

}  // namespace qr::scsi
