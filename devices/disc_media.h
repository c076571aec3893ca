#pragma once
// disc_media: the disc side of the local media device. A backup to CD or DVD is not written
// to the disc as it runs: the device writes ordinary set files into a staging folder on disk,
// each finished set file joins the disc image that the disc library builds, and the image is
// burnt when the disc is full or the set ends. This class opens a disc (waiting for one,
// erasing or appending, working out the room), burns the image, and clears what it staged.
//
// A restore or verify reads the set files straight from the disc's drive letter; when one is
// missing the device asks for the disc that holds it (wait_for_disc_file).
//
// Results: disc_ok, disc_failed, disc_cancelled, disc_try_again (another disc is wanted).

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/catalog_records.h"
#include "devices/device_job.h"
#include "devices/prompt_codes.h"
#include "disc/zovev.h"

namespace qr::dev {

enum disc_result : int { disc_ok = 0, disc_failed = -1, disc_cancelled = -2, disc_try_again = -3 };

class disc_media {
 public:
  // Margins kept free on each kind of disc.
  static constexpr int64_t cd_margin = 2097152;
  static constexpr int64_t dvd_margin = 100663296;
  static constexpr int64_t default_chunk = 734869504;

  disc_media(device_job& job, const disc_settings& settings);

  // Opens the disc in the drive of `drive_path` (empty: the drive opened before) for the set
  // whose first set file is `set_file_name` (empty: the one named before); span_kb receives
  // the room for set files.
  int open_disc(const std::string& drive_path, const std::string& set_file_name, int64_t& span_kb,
                const prompt_sink& prompts);
  // Ejects the full disc, asks for the next one and opens it.
  int ask_next_disc(int medium_number, int64_t& span_kb, const prompt_sink& prompts);
  // A finished set file of the staging folder joins the image; burnt now when `full` (or,
  // with the small disc cache on a disc that had a session, at once). After a failed burn
  // the user may put in another disc (`medium_number` names it). disc_ok, or the failure of
  // the burn (staging discarded).
  int add_set_file(const std::string& windows_path, bool full, int sequence, int medium_number,
                   const prompt_sink& prompts);
  // Reading: waits until the set file at `windows_path` (on the disc's drive letter) can be
  // opened, asking for the disc that holds media sequence `sequence`. disc_ok or disc_failed.
  int wait_for_disc_file(const std::string& windows_path, int sequence, const prompt_sink& prompts);
  // Throws the staged files and the image away (close text "98", a failed burn), and with
  // them `open_set_file` (the span being written when the set was given up), when given.
  void discard(const std::string& open_set_file = std::string());
  int burn_disc(const prompt_sink& prompts);
  int find_drive_number(const std::string& path);
  void eject();

  int64_t usable() const { return usable_; }
  // A burn left out something staged for it (named in the job's log): the set is not whole.
  bool items_left_out() const { return items_left_out_; }
  bool is_cd() const { return cd_; }
  bool small_cache() const { return small_cache_; }

 private:
  int space(int64_t& span_kb, const prompt_sink& prompts);
  // Another caller's write or erase holds the drive (the service's, for another user): the job
  // says so and waits for its end, never asking or ejecting meanwhile. disc_ok once the drive
  // is free, disc_cancelled when the job was stopped, disc_failed when the wait ran out.
  int wait_for_free_drive();
  int wait_for_medium(const prompt_sink& prompts);
  void eject_or_say();
  void record_media(int sequence);
  // The set's first file is on the disc already: may it be replaced?
  int confirm_replacing_set(const prompt_sink& prompts);
  // Whether the job may erase the disc, or replace a set on it (device_job::may_write_over_disc).
  bool may_write_over();
  bool burn_at_once() const { return session_imported_ && small_cache_; }
  void stage_again();

  device_job& job_;
  disc_settings settings_;
  disc::ZOvEv cd_lib_;
  int drive_ = -1;
  bool cd_ = true;
  bool session_imported_ = false;
  bool small_cache_ = false;  // staging room is short: each span goes to the disc at once
  bool items_left_out_ = false;
  std::string drive_path_;    // the job's drive path, whose letter names the drive
  std::string set_file_name_; // the set's first file, as the disc's root will hold it
  bool overwrite_ = false;
  bool media_id_read_ = false;
  uint32_t media_id_volume_ = 0;
  int64_t usable_ = 0;
  std::vector<std::string> staged_;  // host paths this device put into the staging folder
  std::string staging_folder_;       // host folder of the staged set files
  std::string windows_folder_;       // the same folder as the job names it
};

}  // namespace qr::dev
