// The media side of the local media device: asking for and labelling removable disks, waiting
// for a set file while reading, and the catalogue rows of each medium.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "catalog/qrcatalog.h"
#include "devices/device_codes.h"
#include "devices/disc_media.h"
#include "devices/fixed_text.h"
#include "devices/local_media_device.h"
#include "devices/media_id_file.h"
#include "devices/media_volumes.h"
#include "devices/prompt_codes.h"
#include "foundation/file_handle.h"
#include "foundation/job_log.h"
#include "foundation/results.h"
#include "platform/fs/volume_info.h"

namespace qr::dev {
namespace {

// Room on a removable disk below which the user is asked whether to go on.
constexpr uint64_t least_room = 1024;

bool file_exists(const unistr& path) {
  file_handle f;
  return f.open(path, "rb") == result_ok;
}

std::string decimal(int value) { return std::to_string(value); }

}  // namespace

// Loops until the drive holds a readable volume where the set file is absent or may be
// overwritten, then settles the medium's identity from the id file on the disk and the catalogue.
int local_media_device::open_removable_disk(const unistr& path, int sequence) {
  const char16_t root_text[] = {drive_letter_, u':', u'\\', 0};
  const std::u16string_view root(root_text);
  bool overwrite = false;
  for (;;) {
    fs::volume_information volume;
    while (fs::get_volume_information(root, volume) != fs::ok)
      if (raise(prompt_insert_disk) == answer_cancel) return device_cancelled;
    uint64_t free_to_caller = 0, total = 0, total_free = 0;
    fs::get_disk_free_space(root, free_to_caller, total, total_free);
    capacity_ = int64_t(free_to_caller);
    bytes_written_ = 0;
    medium_full_ = false;
    // Cancel alone refuses a nearly full disk; after another answer the job goes on with the room
    // there is.
    if (free_to_caller < least_room && raise(prompt_disk_no_room) == answer_cancel)
      return device_cancelled;
    if (!file_exists(path)) break;
    // The set's name tells the user what an Ignore would replace.
    const int answer = raise(prompt_set_file_exists, path.str().c_str());
    if (answer == answer_abort) return device_failed;
    // Retry starts again at the volume check, since the user may have changed disks: the room is
    // measured afresh and the byte count returns to zero.
    if (answer == answer_retry) continue;
    // Only Ignore overwrites the set that is there; Cancel, or silence, keeps it.
    if (!overwrite_confirmed(answer)) return answer == answer_cancel ? device_cancelled : device_failed;
    overwrite = true;
    break;
  }
  // In units of 1024 bytes, rounded down: 1,457,664 bytes give 1423.
  span_size_ = capacity_ / 1024;

  enum { known_medium = 1, new_medium = 2 } state = new_medium;
  media_ = Media{};
  bool known = false;
  bool take_file_label = false;
  media_id found;
  if (read_media_id(media_id_path(drive_letter_), found)) {
    state = known_medium;
    if (DoesVolumeExist(int32_t(found.volume_id), media_removable) != 0) {
      media_.VOL_ID = int32_t(found.volume_id);
      GetMediaVolume(media_);
      known = true;
      // An overwritten set takes its catalogue row with it, and the disk goes on as a new medium
      // with a new volume number and a rewritten id file.
      if (overwrite) {
        delete_media_row(int32_t(found.volume_id));
        known = false;
        state = new_medium;
      } else {
        take_file_label = true;
      }
    } else {
      // The disk carries an id that this catalogue does not list: its label can still be taken
      // over, but it gets a new volume number.
      state = new_medium;
      take_file_label = true;
    }
  }
  // A leading '*' asks for a label to be filled in: the disk's own, or else one made from the
  // time. The result is stored in job_, so a later call takes it as the label asked for, unless it
  // too begins with '*'.
  const bool label_wanted = !job_.media_label.empty() && job_.media_label[0] == '*';
  if (take_file_label) {
    if (label_wanted) job_.media_label = found.label;
  } else {
    if (label_wanted) job_.media_label = asctime_label();
    state = new_medium;
  }

  put_text(media_.FILE_PTH, job_.media_label);
  if (!known) {
    media_.VOL_ID = new_volume_id(media_removable);
    media_.INIT_DATE = int32_t(std::time(nullptr));
    media_.BKP_COUNT = 1;
  }
  media_.TYPE = media_removable;
  media_.FORMAT = 1;
  link_ = Medbkp{};
  put_text(link_.REC_ID, job_.job_key);
  link_.VOL_ID = media_.VOL_ID;
  link_.SEQ_NO = sequence;

  // Only a listed disk whose set is not overwritten is still known_medium here. Its id file and
  // row exist already, so it gets just the new link.
  if (state == new_medium) {
    const media_id label{job_.media_label, sequence, uint32_t(media_.VOL_ID)};
    if (write_media_id(media_id_path(drive_letter_), label) != 0)
      log_level_format1(log_level_warning, unistr("Couldn't label the medium in %s\n"),
                        unistr(std::u16string_view(root)));
    AddMediaRecord(media_);
  }
  // Every medium of the set is linked to the job, so that a restore can ask for each one.
  AddMedBkpRecord(link_);
  return device_ok;
}

int local_media_device::ask_next_disk(const unistr& path, int sequence) {
  if (disc_) {
    int64_t span_kb = 0;
    const int r = disc_->ask_next_disc(medium_number_, span_kb, prompts_);
    if (r != disc_ok) return r == disc_cancelled ? device_cancelled : device_failed;
    capacity_ = disc_->usable();
    bytes_written_ = 0;
    // The span may shrink from disc to disc but does not grow: 700 followed by 650 gives 650, and
    // 650 followed by 700 stays 650. Zero means no span is set yet, so the disc's own is taken.
    span_size_ = std::min<int64_t>(span_size_ ? span_size_ : span_kb, span_kb);
    return device_ok;
  }
  if (raise(prompt_next_disk, decimal(medium_number_).c_str()) == answer_cancel)
    return device_failed;
  return open_removable_disk(path, sequence);
}

int local_media_device::wait_for_disk_file(const unistr& path, int sequence) {
  while (!file_exists(path)) {
    int medium = 0;
    // The catalogue is asked again in each round; without a positive number from it the prompt
    // still names the file, but shows the medium as "[Unknown]".
    const bool listed = GetMediaNum(job_.job_key.c_str(), sequence, medium) == 1 && medium > 0;
    const std::string number = listed ? decimal(medium) : "[Unknown]";
    if (raise(prompt_missing_set_file, path.str().c_str(), number.c_str()) == answer_cancel)
      return device_failed;
  }
  return device_ok;
}

int local_media_device::wait_for_disc_file(const unistr& path) {
  return disc().wait_for_disc_file(path.str(), namer_.media_sequence(), prompts_) == disc_ok
             ? device_ok
             : device_failed;
}

void local_media_device::record_fixed_disk_media(const unistr& path) {
  const std::u16string_view v = path.view();
  const size_t last = v.rfind(u'\\');
  // Everything before the last backslash: "D:\sets\a.dat" gives "D:\sets". A path with no
  // backslash gives an empty folder, which counts as a fixed one.
  const std::string folder = unistr(v.substr(0, last == std::u16string_view::npos ? 0 : last)).str();
  const int type = !folder.empty() && folder[0] == '\\' ? media_network_folder : media_fixed_folder;
  media_ = Media{};
  put_text(media_.FILE_PTH, folder);
  // One row stands for the folder, however many sets go into it: a folder already listed under
  // this type is loaded, not added again.
  if (DoesVolumeExist(media_.FILE_PTH, type) != 0) {
    GetMediaVolume(media_);
  } else {
    media_.VOL_ID = new_volume_id(type);
    media_.INIT_DATE = int32_t(std::time(nullptr));
    media_.TYPE = type;
    media_.FORMAT = 1;
    media_.BKP_COUNT = 1;
    media_.NUM_WRITE = 1;
    AddMediaRecord(media_);
  }
  // Plain reading adds no link; only a rebuild or a write ties the job to the folder.
  if (job_.activity == "rebuild" || write_mode_) {
    link_ = Medbkp{};
    put_text(link_.REC_ID, job_.job_key);
    link_.VOL_ID = media_.VOL_ID;
    link_.SEQ_NO = namer_.media_sequence();
    AddMedBkpRecord(link_);
  }
}

}  // namespace qr::dev
