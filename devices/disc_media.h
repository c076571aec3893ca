#pragma once
// disc_media: the disc side of the local media device. A backup to CD or DVD is not written
// to the disc as it runs: the device writes ordinary set files into a staging folder on disk,
// each finished set file joins the disc image that the disc library builds, and the image is
// burnt when the disc is full or the set ends. This class opens a disc (waiting for one,
// erasing or appending, working out the room), burns the image, and clears what it staged.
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

  // Opens the disc in the drive of `drive_path` (empty: the drive opened before); span_kb
  // receives the room for set files.
  int open_disc(const std::string& drive_path, int64_t& span_kb, const prompt_sink& prompts);
  // Ejects the full disc, asks for the next one and opens it.
  int ask_next_disc(int medium_number, int64_t& span_kb, const prompt_sink& prompts);
  // A finished set file of the staging folder joins the image; burnt now when `full`.
  // disc_ok, or the failure of the burn (staging discarded).
  int add_set_file(const std::string& windows_path, bool full, int sequence,
                   const prompt_sink& prompts);
  // Throws the staged files and the image away (close text "98", a failed burn).
  void discard();
  int burn_disc(const prompt_sink& prompts);
  int find_drive_number(const std::string& path);
  void eject();

  int64_t usable() const { return usable_; }
  bool is_cd() const { return cd_; }

 private:
  int space(int64_t& span_kb, const prompt_sink& prompts);
  int wait_for_medium(const prompt_sink& prompts);
  void record_media(int sequence);

  device_job& job_;
  disc_settings settings_;
  disc::ZOvEv cd_lib_;
  int drive_ = -1;
  bool cd_ = true;
  bool session_imported_ = false;
  bool overwrite_ = false;
  bool media_id_read_ = false;
  uint32_t media_id_volume_ = 0;
  int64_t usable_ = 0;
  std::vector<std::string> staged_;  // host paths this device put into the staging folder
  std::string staging_folder_;       // host folder of the staged set files
};

}  // namespace qr::dev
