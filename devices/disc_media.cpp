#include "devices/disc_media.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <ctime>
#include <filesystem>
#include <thread>

#include "catalog/qrcatalog.h"
#include "devices/device_codes.h"
#include "devices/fixed_text.h"
#include "devices/media_id_file.h"
#include "devices/media_volumes.h"
#include "foundation/file_handle.h"
#include "foundation/job_log.h"
#include "foundation/results.h"
#include "platform/fs/path_mapping.h"

namespace qr::dev {

namespace {

int ask(const prompt_sink& prompts, int code, const char* text = nullptr) {
  return raise_prompt(prompts, code, text);
}

std::string host_of(const std::string& windows) {
  std::string host;
  if (fs::to_host_path(unistr(windows.c_str()).view(), host) != fs::ok) return {};
  return host;
}

// The disc library's account of its last import or write, in the job's log: what the disc does
// not hold as it was added (or as an earlier session held it) is an error, as every item a
// backup leaves out is; what it holds as it is now, or with less than it had, is a warning.
// A refusal is a warning where the job goes on without harm (another disc is asked for).
// Whether something added was left out.
bool log_disc_messages(const std::vector<disc::disc_message>& messages,
                       bool refusal_is_error = true) {
  bool left_out = false;
  for (const disc::disc_message& m : messages) {
    left_out = left_out || m.kind == disc::disc_message_kind::left_out;
    const bool error = m.kind == disc::disc_message_kind::refused ? refusal_is_error
                                                                  : disc::loses_data(m.kind);
    log_level_line(error ? log_level_error : log_level_warning, unistr((m.text + "\n").c_str()));
  }
  return left_out;
}

// Longer than any write or erase of a disc takes (a full erase may take half an hour, a DVD
// written at the lowest speed about as long): a drive busy for longer is taken for stuck.
constexpr auto busy_drive_wait = std::chrono::hours(2);
constexpr auto busy_drive_poll = std::chrono::milliseconds(250);

bool env_number(const char* name, int64_t& out) {
  const char* text = std::getenv(name);
  if (!text || !*text) return false;
  out = std::strtoll(text, nullptr, 10);
  return true;
}

}  // namespace

disc_media::disc_media(device_job& job, const disc_settings& settings)
    : job_(job), settings_(settings) {}

int disc_media::find_drive_number(const std::string& path) {
  if (path.empty()) return -1;
  char letter[2] = {};
  for (int i = 0; i < cd_lib_.GetDriveCount(); ++i) {
    cd_lib_.GetDriveLetter(i, letter);
    if (std::toupper(uint8_t(letter[0])) == std::toupper(uint8_t(path[0]))) return i;
  }
  return -1;
}

void disc_media::eject() {
  if (drive_ < 0) drive_ = find_drive_number(settings_.drive_path);
  if (!cd_lib_.OpenDrive(drive_)) return;
  cd_lib_.UnlockDrive();
  eject_or_say();
}

void disc_media::eject_or_say() {
  // Nobody may be there to click a box away: the job log says it instead.
  if (!cd_lib_.Eject()) log_level_line(log_level_warning, unistr("Eject Failed\n"));
}

int disc_media::wait_for_free_drive() {
  if (!cd_lib_.Busy()) return disc_ok;
  log_level_line(log_level_warning,
                 unistr("The disc drive is busy: another write or erase runs on it. The job "
                        "waits for its end.\n"));
  // The job says what it waits for while it waits, then shows its own text again.
  const std::string before = job_.status_text ? job_.status_text() : std::string();
  if (job_.show_status) job_.show_status("Waiting for the busy disc drive...");
  const struct status_back {
    device_job& job;
    const std::string& text;
    ~status_back() {
      if (job.show_status && job.status_text) job.show_status(text);
    }
  } back{job_, before};
  const auto until = std::chrono::steady_clock::now() + busy_drive_wait;
  while (cd_lib_.Busy()) {
    if ((job_.stopped && job_.stopped()) || (settings_.cancel && settings_.cancel->load())) {
      log_level_line(log_level_error,
                     unistr("The job was stopped while it waited for the busy disc drive.\n"));
      return disc_cancelled;
    }
    if (std::chrono::steady_clock::now() >= until) {
      log_level_line(log_level_error,
                     unistr("The disc drive stayed busy with another write or erase for two "
                            "hours: the job did not use it.\n"));
      return disc_failed;
    }
    std::this_thread::sleep_for(busy_drive_poll);
  }
  log_level_line(log_level_info, unistr("The disc drive is free again: the job goes on.\n"));
  return disc_ok;
}

int disc_media::wait_for_medium(const prompt_sink& prompts) {
  while (!cd_lib_.IsMediaLoaded()) {
    cd_lib_.WaitForDriveReady(1000);
    if (cd_lib_.IsMediaLoaded()) break;
    if (ask(prompts, prompt_no_disc) == answer_cancel) return disc_cancelled;
    std::this_thread::sleep_for(std::chrono::milliseconds(job_.retry_pause_ms));
  }
  return disc_ok;
}

int disc_media::space(int64_t& span_kb, const prompt_sink& prompts) {
  const int64_t free = cd_lib_.GetDiscFreeSpace();
  const int64_t margin = cd_ ? cd_margin : dvd_margin;
  int64_t chunk = default_chunk, capacity = free - margin, mib = 0;
  env_number("QrMaxCdChunk", chunk);
  if (env_number("QrMaxCdFreeSpace", mib)) capacity = mib * 1048576;
  chunk -= chunk % 1024;
  const char* small = std::getenv("QrSmallCdCache");
  small_cache_ = small && strcasecmp(small, "On") == 0;
  usable_ = std::min(capacity, chunk);
  if (usable_ <= margin) return ask(prompts, prompt_disc_no_room) == answer_cancel
                                    ? disc_failed
                                    : disc_try_again;
  span_kb = usable_ / 1024;
  return disc_ok;
}

bool disc_media::may_write_over() {
  if (!job_.may_write_over_disc) return true;
  char letter[2] = {};
  cd_lib_.GetDriveLetter(drive_, letter);
  if (job_.may_write_over_disc(letter[0], cd_lib_.IsDiscEmpty())) return true;
  job_.refused_by_rights = true;
  return false;
}

int disc_media::confirm_replacing_set(const prompt_sink& prompts) {
  // The set files lie in the disc's root, under their staged names.
  if (drive_path_.empty() || set_file_name_.empty()) return disc_ok;
  const std::string host = host_of(drive_path_.substr(0, 1) + ":\\" + set_file_name_);
  std::error_code ignored;
  if (host.empty() || !std::filesystem::is_regular_file(host, ignored)) return disc_ok;
  // Only a set the job's user may replace is asked about.
  if (!may_write_over()) return disc_failed;
  // The set's name tells the user what an Ignore would replace.
  const int answer = ask(prompts, prompt_set_file_exists, set_file_name_.c_str());
  // Only Ignore replaces the set on the disc; Cancel, also what arrives when nobody answers,
  // keeps it.
  if (answer == answer_cancel) return disc_cancelled;
  if (!overwrite_confirmed(answer)) return disc_failed;
  overwrite_ = true;
  return disc_ok;
}

int disc_media::open_disc(const std::string& drive_path, const std::string& set_file_name,
                          int64_t& span_kb, const prompt_sink& prompts) {
  if (!drive_path.empty()) {
    drive_ = find_drive_number(drive_path);
    drive_path_ = drive_path;
  }
  if (!set_file_name.empty()) set_file_name_ = set_file_name;
  session_imported_ = false;
  overwrite_ = false;
  media_id_read_ = false;
  // Not even the current drive changes under another's write.
  if (int r = wait_for_free_drive(); r != disc_ok) return r;
  if (!cd_lib_.OpenDrive(drive_)) return disc_failed;
  cd_lib_.ClearIsoImage();
  if (int r = wait_for_medium(prompts); r != disc_ok) return r;
  int info[48] = {};
  cd_lib_.GetDiscInfo(drive_, info);
  cd_ = info[33] == 1 || info[34] == 1;
  char letter[2] = {};
  cd_lib_.GetDriveLetter(drive_, letter);
  media_id found;
  if (!cd_lib_.IsDiscEmpty()) {
    media_id_read_ = read_media_id(media_id_path(char16_t(letter[0])), found);
    media_id_volume_ = found.volume_id;
    if (settings_.erase != 0 && cd_lib_.IsDiscReWritable()) {
      if (!may_write_over()) return disc_failed;
      ask(prompts, prompt_erase_started);
      if (!cd_lib_.EraseDisc(settings_.erase == 1)) {
        ask(prompts, prompt_erase_refused);
        cd_lib_.Eject();
        ask(prompts, prompt_erase_ended);
        return disc_try_again;
      }
      cd_lib_.WaitForErase();
      for (int i = 0; i < job_.timeout / 2; ++i) {
        if (cd_lib_.IsMediaLoaded() && cd_lib_.WaitForDriveReady(1000)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(job_.retry_pause_ms));
      }
      overwrite_ = true;
      ask(prompts, prompt_erase_ended);
    } else {
      if (int r = confirm_replacing_set(prompts); r != disc_ok) return r;
      cd_lib_.ClearIsoImage();
      const bool imported = cd_lib_.ImportIso();
      // What the import cannot keep of the disc's earlier sessions leaves the disc short.
      if (log_disc_messages(*cd_lib_.Messages(), false)) items_left_out_ = true;
      if (!imported) {
        // Refused because a write or an erase began meanwhile: the disc is not to blame, and
        // the drive is waited for again.
        if (cd_lib_.Busy()) return disc_try_again;
        if (ask(prompts, prompt_session_unreadable) == answer_cancel) return disc_cancelled;
        cd_lib_.Eject();
        return disc_try_again;
      }
      session_imported_ = true;
    }
  }
  const bool known = media_id_read_ && DoesVolumeExist(int32_t(media_id_volume_), media_disc) != 0;
  const bool label_wanted = !job_.media_label.empty() && job_.media_label[0] == '*';
  if (known && overwrite_) {
    // The disc's sets are gone or replaced: its record goes, and it is labelled anew.
    delete_media_row(int32_t(media_id_volume_));
    if (label_wanted) job_.media_label = asctime_label();
  } else if (known && label_wanted) {
    Media media{};
    media.VOL_ID = int32_t(media_id_volume_);
    GetMediaVolume(media);
    job_.media_label = field_text(media.FILE_PTH);
  } else if (media_id_read_ && label_wanted) {
    job_.media_label = found.label;
  } else if (label_wanted) {
    job_.media_label = asctime_label();
  }
  return space(span_kb, prompts);
}

int disc_media::ask_next_disc(int medium_number, int64_t& span_kb, const prompt_sink& prompts) {
  if (!cd_lib_.OpenDrive(drive_)) return disc_failed;
  cd_lib_.UnlockDrive();
  eject_or_say();
  if (ask(prompts, prompt_next_disc, std::to_string(medium_number).c_str()) == answer_cancel)
    return disc_failed;
  for (;;) {
    const int r = open_disc(std::string(), std::string(), span_kb, prompts);
    if (r != disc_try_again) return r;
  }
}

int disc_media::burn_disc(const prompt_sink& prompts) {
  ask(prompts, cd_ ? prompt_cd_write_started : prompt_dvd_write_started);
  const int ended = cd_ ? prompt_cd_write_ended : prompt_dvd_write_ended;
  unsigned long speed = settings_.speed;
  if (speed == 0) {
    double x = 0;
    int dvd = 0;
    cd_lib_.GetMaxWriteSpeed(&x, &speed, &dvd);
  }
  // The image's cache lies beside the staged set files, in the job's stage: the job acts as
  // its user, who may not write the library's folder.
  if (!cd_lib_.WriteCDCachedIn(windows_folder_.empty() ? nullptr : windows_folder_.c_str(),
                               "Quorlith", speed, settings_.burnproof, settings_.close_disc,
                               settings_.test)) {
    log_disc_messages(*cd_lib_.Messages());
    ask(prompts, prompt_write_not_started);
    ask(prompts, ended);
    return disc_failed;
  }
  cd_lib_.WaitForWrite();
  if (settings_.cancel && settings_.cancel->load()) {
    cd_lib_.SetStatusText("Cancelling operation...");
    cd_lib_.CancelWrite();
    cd_lib_.WaitForCancel();
    ask(prompts, ended);
    return disc_cancelled;
  }
  // What the write left out, wrote as it is now, or failed on, is named before anything else
  // is said of it.
  if (log_disc_messages(*cd_lib_.Messages())) items_left_out_ = true;
  // Only a write that told its end as complete is on the disc.
  if (cd_lib_.GetStatus().LastWriteStatus != disc::last_write_complete) {
    ask(prompts, ended);
    return disc_failed;
  }
  if (cd_lib_.RefreshMedia() != 0) ask(prompts, prompt_media_changed);
  ask(prompts, ended);
  return disc_ok;
}

void disc_media::record_media(int sequence) {
  // The disc carries media_id_volume_ in its Media.ID file: the record is made under that id.
  Media media{};
  media.VOL_ID = int32_t(media_id_volume_);
  const bool known = DoesVolumeExist(media.VOL_ID, media_disc) != 0;
  if (known) {
    GetMediaVolume(media);
  } else {
    media.INIT_DATE = int32_t(std::time(nullptr));
    media.BKP_COUNT = 1;
  }
  put_text(media.FILE_PTH, job_.media_label);
  media.TYPE = media_disc;
  media.FORMAT = 1;
  if (!known) AddMediaRecord(media);
  Medbkp link{};
  put_text(link.REC_ID, job_.job_key);
  link.VOL_ID = media.VOL_ID;
  link.SEQ_NO = sequence;
  AddMedBkpRecord(link);
}

void disc_media::stage_again() {
  // Every span staged for the lost disc goes to the next one; its Media.ID is made anew.
  auto is_media_id = [](const std::string& path) {
    return path.size() >= 9 && path.compare(path.size() - 9, 9, "/Media.ID") == 0;
  };
  std::error_code ignored;
  for (const std::string& staged : staged_)
    if (is_media_id(staged)) std::filesystem::remove(staged, ignored);
  staged_.erase(std::remove_if(staged_.begin(), staged_.end(), is_media_id), staged_.end());
  for (const std::string& staged : staged_) {
    const std::string name = staged.substr(staged.rfind('/') + 1);
    cd_lib_.InsertIsoItem(("\\" + name).c_str(), (windows_folder_ + "\\" + name).c_str());
  }
}

int disc_media::add_set_file(const std::string& windows_path, bool full, int sequence,
                             int medium_number, const prompt_sink& prompts) {
  const size_t slash = windows_path.rfind('\\');
  windows_folder_ = windows_path.substr(0, slash == std::string::npos ? 0 : slash);
  const std::string image_name = windows_path.substr(slash == std::string::npos ? 0 : slash);
  const std::string host = host_of(windows_path);
  if (host.empty()) return disc_failed;
  staged_.push_back(host);
  staging_folder_ = host.substr(0, host.rfind('/'));
  if (!cd_lib_.OpenDrive(drive_)) return disc_failed;
  if (burn_at_once()) {
    // The spans burnt before are a session of the disc now: the new one builds on it.
    // A session without them would hide them: no span is burnt then.
    if (!cd_lib_.ClearIsoImage()) {
      log_disc_messages(*cd_lib_.Messages());
      return disc_failed;
    }
    const bool imported = cd_lib_.ImportIso();
    if (log_disc_messages(*cd_lib_.Messages())) items_left_out_ = true;
    if (!imported) return disc_failed;
  }
  if (!cd_lib_.InsertIsoItem(image_name.c_str(), windows_path.c_str())) return disc_failed;
  if (!full && !burn_at_once()) return disc_ok;
  for (;;) {
    // A disc new to the catalogue (or overwritten) is labelled before it is burnt.
    const bool known = media_id_read_ && !overwrite_ &&
                       DoesVolumeExist(int32_t(media_id_volume_), media_disc) != 0;
    if (!known) {
      const std::string id_path = windows_folder_ + "\\Media.ID";
      media_id label{job_.media_label, sequence, 0};
      label.volume_id = uint32_t(new_volume_id(media_disc));
      media_id_volume_ = label.volume_id;
      media_id_read_ = true;
      overwrite_ = false;
      staged_.push_back(host_of(id_path));
      if (write_media_id(unistr(id_path.c_str()), label) != 0 ||
          !cd_lib_.InsertIsoItem("\\Media.ID", id_path.c_str()))
        return disc_failed;
    }
    const int r = burn_disc(prompts);
    if (r == disc_ok) {
      record_media(sequence);
      discard();
      return disc_ok;
    }
    if (r == disc_cancelled || ask(prompts, prompt_burn_failed) != answer_yes) {
      discard();
      eject();
      return r == disc_cancelled ? disc_cancelled : disc_failed;
    }
    int64_t span_kb = 0;
    if (ask_next_disc(medium_number, span_kb, prompts) < 0) {
      discard();
      eject();
      return disc_failed;
    }
    stage_again();
  }
}

int disc_media::wait_for_disc_file(const std::string& windows_path, int sequence,
                                   const prompt_sink& prompts) {
  drive_ = find_drive_number(windows_path);
  auto readable = [&windows_path] {
    file_handle f;
    return f.open(unistr(windows_path.c_str()), "rb") == result_ok;
  };
  if (readable()) return disc_ok;
  if (wait_for_free_drive() != disc_ok || !cd_lib_.OpenDrive(drive_)) return disc_failed;
  for (;;) {
    // The disc in the drive is being written (by another user): it is neither ejected nor
    // asked for again until that ends.
    if (wait_for_free_drive() != disc_ok) return disc_failed;
    cd_lib_.WaitForDriveReady(2000);
    // A disc just put in shows its files under the letter once the view is read again.
    if (cd_lib_.IsMediaLoaded()) cd_lib_.RefreshMedia();
    if (readable()) return disc_ok;
    if (cd_lib_.IsMediaLoaded()) {
      cd_lib_.UnlockDrive();
      cd_lib_.Eject();
    }
    int medium = 0;
    const bool listed = GetMediaNum(job_.job_key.c_str(), sequence, medium) == 1 && medium > 0;
    const std::string number = listed ? std::to_string(medium) : "[Unknown]";
    cd_lib_.UnlockDrive();
    if (raise_prompt(prompts, prompt_missing_disc_file, windows_path.c_str(), number.c_str()) ==
        answer_cancel)
      return disc_failed;
  }
}

void disc_media::discard(const std::string& open_set_file) {
  if (!open_set_file.empty()) {
    const std::string host = host_of(open_set_file);
    if (!host.empty()) staged_.push_back(host);
    if (staging_folder_.empty()) staging_folder_ = host.substr(0, host.rfind('/'));
  }
  // Only what this device staged: the folder may hold files of others.
  std::error_code ignored;
  for (const std::string& path : staged_) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove(path, ignored);
  }
  if (!staging_folder_.empty()) std::filesystem::remove(staging_folder_, ignored);  // when empty
  staged_.clear();
  cd_lib_.ClearIsoImage();
}

}  // namespace qr::dev
