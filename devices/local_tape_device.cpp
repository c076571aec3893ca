// The tape side of the local media device: checking the tape in the drive against the job,
// the set header, the catalogue's rows of tapes and sets, and going on on further tapes.

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "catalog/qrcatalog.h"
#include "devices/device_codes.h"
#include "devices/device_list.h"
#include "devices/fixed_text.h"
#include "devices/local_media_device.h"
#include "devices/media_volumes.h"
#include "foundation/job_log.h"

namespace qr::dev {
namespace {

// What outlives one device: the tape a job kept open for the next one (close text "95"),
// which an import of the tape's later sets goes on reading, the record of the running set's
// first tape, and the volume that an import of a tape's first set recorded.
struct kept_tape {
  tape_handle handle = nullptr;
  tape_set_record first_record;
  uint32_t imported_volume = 0;
};

kept_tape& kept() {
  static kept_tape k;
  return k;
}

bool same_text_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

uint32_t read_status(tape_handle h) {
  tape_status st{};
  uint32_t length = sizeof st;
  return TapeIoctl(h, ioctl_status, nullptr, 0, &st, &length) == 0 ? st.flags : 0;
}

bool read_record(tape_handle h, int code, tape_set_record& out) {
  uint8_t bytes[set_record_size] = {};
  uint32_t length = sizeof bytes;
  if (TapeIoctl(h, code, nullptr, 0, bytes, &length) != 0) return false;
  out = tape_set_record::from_bytes(bytes, length);
  return true;
}

int write_record(tape_handle h, const tape_set_record& r) {
  const auto bytes = r.bytes();
  return TapeIoctl(h, ioctl_write_header, bytes.data(), uint32_t(bytes.size()), nullptr, nullptr);
}

void give_up(tape_handle& h) {
  if (h == nullptr) return;
  TapeRelease(h);
  if (kept().handle == h) kept().handle = nullptr;
  h = nullptr;
}

bool known_tape_label(const std::string& label) {
  return DoesVolumeExist(label.c_str(), media_tape) != 0;
}

void link_set(const std::string& record_id, uint32_t volume, int set_number, int span) {
  Medbkp link{};
  put_text(link.REC_ID, record_id);
  link.VOL_ID = volume;
  link.SET_NUM = set_number;
  link.SEQ_NO = span;
  AddMedBkpRecord(link);
}

void add_tape_volume(uint32_t volume, const std::string& label, int span, int32_t created) {
  Media m{};
  m.VOL_ID = volume;
  put_text(m.FILE_PTH, label);
  m.TYPE = media_tape;
  m.FORMAT = 1;
  m.FULL_IND = 0;
  m.SEQ_NO = span;
  m.NUM_WRITE = 0;
  m.INIT_DATE = created;
  AddMediaRecord(m);
}

}  // namespace

// How one tape is opened, as the checks leave it.
struct local_media_device::tape_open {
  bool write = false;
  bool overwrite = false;
  bool append = false;
  bool continuation = false;
  bool autoformat = false;
  bool rebuild = false;
  bool skip_checks = false;
  std::string api_mode;
  tape_set_record found;  // the loaded tape's first set record
  bool found_known = false;
  uint32_t status = 0;    // the loaded tape's status bits, as the checks read them
};

void local_media_device::show_status(const char* text) {
  if (job_.show_status) job_.show_status(text);
}

void local_media_device::take_tape_label(const std::string& label) {
  job_.media_label = label;
  job_.device_url = std::string(scheme_tape) + label + "\\" + job_.set_name;
}

void local_media_device::open_tape_device() {
  tape_span_ = 1;
  changer_loads_seen_ = 0;
  records_held_ = false;
  tape_read_failed_ = false;
  tape_data_on_media_ = -1;
  const bool writing = mode_.find('w') != std::string::npos;
  const char letter = !writing ? 'r' : job_.overwrite ? 'w' : 'a';
  if (open_tape(letter, tape_span_) != device_ok) {
    fail_open(lasterr_tape);
    return;
  }
  kind_ = kind_tape;
  status_.set(status_opened, unistr(opened_tape));
  kept().handle = tape_;
  if (!writing && job_.restore_start_offset >= 0) {
    TapeSeek(tape_, uint64_t(job_.restore_start_offset));
    job_.restore_start_offset = -1;
  }
}

int local_media_device::open_tape(char letter, int span) {
  tape_open t;
  t.rebuild = job_.activity == "rebuild";
  if (letter == 'w' || letter == 'a') {
    t.write = true;
    t.overwrite = job_.overwrite;
    t.append = !t.overwrite;
    t.api_mode = t.append ? "a" : "w";
    t.autoformat = job_.autoformat;
  } else if (letter == 'n') {
    t.write = t.continuation = t.overwrite = true;
    t.api_mode = "w";
    t.autoformat = job_.autoformat;
  } else {
    t.api_mode = "r";
    if (job_.tape_set_number > 0) t.api_mode += std::to_string(job_.tape_set_number);
  }
  if (records_held_) t.continuation = true;
  tape_write_ = t.write;

  if (t.continuation) {
    if (tape_ == nullptr || TapeNextMedia(tape_) != 0) {
      raise(prompt_next_tape_failed);
      return device_failed;
    }
    return start_tape(t, span);
  }
  if (t.rebuild && job_.tape_set_number > 1 && kept().handle != nullptr) {
    t.skip_checks = true;
    tape_ = kept().handle;
    return start_tape(t, span);
  }
  // A tape an earlier job kept open holds the drive; this job starts afresh.
  if (kept().handle != nullptr) {
    TapeClose(kept().handle, false);
    give_up(kept().handle);
  }
  tape_ = TapeReserve(job_.device_name.c_str());
  if (tape_ == nullptr) return device_failed;
  tape_->set_overwrite_check(
      [this](uint32_t volume, bool blank) { return may_write_over(volume, blank); });
  if (job_.tape_unbuffered) tape_->set_threading("off");
  if (check_tape(t, span) != device_ok) {
    give_up(tape_);
    return device_failed;
  }
  return start_tape(t, span);
}

int local_media_device::overwrite_or_fail(tape_open& t, int answer) {
  if (answer != answer_ignore) return device_failed;
  t.append = false;
  t.overwrite = true;
  t.autoformat = true;
  t.api_mode = t.write ? "w" : t.api_mode;
  return device_ok;
}

int local_media_device::check_tape(tape_open& t, int span) {
  const bool auto_label = !job_.media_label.empty() && job_.media_label[0] == '*';
  for (;;) {
    show_status("Checking tape status...");
    // Loads the changer's first tape, or waits for the drive, and identifies the tape.
    TapeOpenReserved(tape_, "i");
    const uint32_t status = read_status(tape_);
    t.status = status;
    t.found = tape_set_record{};
    t.found_known = read_record(tape_, ioctl_medium_header, t.found);
    const std::string label = t.found_known ? t.found.volume_name : std::string();
    int answer;
    if (!(status & status_ready)) {
      if (raise(prompt_tape_not_ready) == answer_retry) continue;
      return device_failed;
    }
    if (t.write && (status & status_write_protected)) {
      if (raise(prompt_tape_protected) == answer_retry) continue;
      log_level_line(log_level_error, unistr("The tape in the drive is write-protected\n"));
      return device_failed;
    }
    if (t.append && (status & status_loading)) {
      if (raise(prompt_tape_loading) == answer_retry) continue;
      return device_failed;
    }
    if (!(status & status_current_set) && !(t.write && t.autoformat)) {
      answer = raise(t.write ? prompt_tape_unknown_write : prompt_tape_unknown_read);
      if (answer == answer_retry) continue;
      if (answer != answer_ignore) return device_failed;
      if (!destroy_confirmed(raise(prompt_confirm_destroy))) return device_failed;
      overwrite_or_fail(t, answer_ignore);
      continue;
    }
    if (!t.autoformat && !auto_label && !t.rebuild && t.found_known) {
      const bool other_label = !label.empty() && !same_text_ignoring_case(label, job_.media_label);
      if (other_label || span != t.found.media_sequence + 1) {
        if (t.write) {
          answer = raise(t.append ? prompt_wrong_tape_append : prompt_wrong_tape_overwrite,
                         job_.media_label.c_str(), label.c_str());
        } else {
          TapeIoctl(tape_, ioctl_eject, nullptr, 0, nullptr, nullptr);
          answer = job_.activity == "backupverify"
                       ? raise(prompt_wrong_verify_tape, job_.media_label.c_str(),
                               std::to_string(span).c_str())
                       : raise(prompt_wrong_tape_read, job_.media_label.c_str(), label.c_str());
        }
        if (answer == answer_retry) continue;
        if (answer != answer_ignore) return device_failed;
        if (t.append && known_tape_label(label)) {
          take_tape_label(label);
          return device_ok;
        }
        if (t.append) {
          answer = raise(prompt_foreign_tape_append, label.c_str());
          if (answer == answer_retry) continue;
        }
        if (overwrite_or_fail(t, answer) != device_ok) return device_failed;
        continue;
      }
    }
    if (!t.append || label.empty() || known_tape_label(label)) return device_ok;
    answer = raise(prompt_foreign_tape_append, label.c_str());
    if (answer == answer_retry) continue;
    if (answer == answer_ignore) {
      overwrite_or_fail(t, answer);
      continue;
    }
    // Cancel or abort leaves the tape alone; any other answer appends to it.
    return answer == answer_abort || answer == answer_cancel ? device_failed : device_ok;
  }
}

bool local_media_device::may_write_over(uint32_t volume, bool blank) {
  if (!job_.may_write_over_tape || job_.may_write_over_tape(volume, blank)) return true;
  job_.refused_by_rights = true;
  return false;
}

int local_media_device::start_tape(tape_open& t, int span) {
  // Nothing is written to a tape whose sets are not the job's user's to replace; a tape the
  // set goes on on is asked for by the tape stream as it comes (set_overwrite_check).
  if (t.write && !t.append && !t.continuation &&
      !may_write_over(t.found_known ? t.found.set_id : 0, (t.status & status_blank) != 0)) {
    TapeClose(tape_, false);
    give_up(tape_);
    return device_failed;
  }
  const bool auto_label = !job_.media_label.empty() && job_.media_label[0] == '*';
  if (t.append) {
    take_tape_label(t.found.volume_name.empty() ? asctime_label() : t.found.volume_name);
  } else if (t.write && !t.continuation && auto_label) {
    take_tape_label(t.found_known && !t.found.volume_name.empty() ? t.found.volume_name
                                                                  : asctime_label());
  }
  if (t.rebuild && !t.write && !t.skip_checks && job_.tape_set_number <= 0) {
    // Without a set number an import reads the last set the catalogue knows on the tape.
    Media m{};
    m.VOL_ID = t.found.set_id;
    if (GetMediaVolume(m) == 1 && m.BKP_COUNT > 0) {
      job_.tape_set_number = m.BKP_COUNT;
      t.api_mode = "r" + std::to_string(m.BKP_COUNT);
    }
  }
  show_status(t.append ? "Spacing to end of data..."
              : t.write ? "Initializing tape for write..." : "Initializing tape for read...");
  if (t.skip_checks) {
    const int r = TapeNextSet(tape_);
    if (r != 0) {
      TapeClose(tape_, job_.eject);
      give_up(tape_);
      return device_failed;
    }
  } else if (!t.continuation) {
    if (job_.retension) TapeIoctl(tape_, ioctl_retension, nullptr, 0, nullptr, nullptr);
    if (TapeOpenReserved(tape_, t.api_mode.c_str()) != 0) {
      log_level_line(log_level_error, unistr("Couldn't open tape device\n"));
      give_up(tape_);
      return device_failed;
    }
  }
  if (t.write && write_tape_header(t, span) != device_ok) {
    TapeClose(tape_, false);
    give_up(tape_);
    return device_failed;
  }
  if (!t.write) note_read_set();
  // A set the job may not read is left before anything of it is read or recorded.
  if (!t.write && job_.admits_tape_set && !job_.admits_tape_set(job_.read_set_id)) {
    job_.refused_by_rights = true;
    TapeClose(tape_, false);
    give_up(tape_);
    return device_failed;
  }
  if (t.rebuild && !t.write) record_rebuilt_tape(span);
  if (job_.show_device)
    job_.show_device(std::string(scheme_tape) + job_.device_name + ", Backup set " +
                     std::to_string(std::max(1, job_.tape_set_number)));
  return device_ok;
}

int local_media_device::write_tape_header(tape_open& t, int span) {
  const int32_t now = int32_t(std::time(nullptr));
  const uint32_t set_id = uint32_t(parse_backup_set_id(job_.job_key.c_str()));
  tape_set_record r;
  if (t.append) {
    // The tape's first header names the volume; each set behind it carries its own id and
    // its number on the tape, counted while the drive spaced to the end of the data.
    const int set_number = tape_->sets_on_medium() + 1;
    r = t.found;
    r.set_id = set_id;
    r.media_sequence = span - 1;
    r.carried = uint32_t(set_number);
    r.created = now;
    r.set_name = job_.set_name;
    if (write_record(tape_, r) != 0) return device_failed;
    const uint32_t volume = t.found.set_id;
    Media known{};
    known.VOL_ID = volume;
    if (GetMediaVolume(known) != 1) add_tape_volume(volume, job_.media_label, span, now);
    link_set(job_.job_key, volume, set_number, span);
    job_.tape_set_number = set_number;
    kept().first_record = r;
    return device_ok;
  }
  show_status("Writing volume header...");
  if (t.continuation) {
    r = kept().first_record;
    r.media_sequence = span - 1;
    char label[100];
    std::snprintf(label, sizeof label, "%s_%03d", job_.media_label.c_str(), span);
    r.volume_name = label;
    return write_record(tape_, r) == 0 ? device_ok : device_failed;
  }
  r.set_id = set_id;
  r.media_sequence = 0;
  r.carried = 0;  // the first set of a tape
  r.created = now;
  r.set_name = job_.set_name;
  r.volume_name = job_.media_label;
  if (write_record(tape_, r) != 0) return device_failed;
  kept().first_record = r;
  // The overwritten tape's sets are gone with it.
  if (t.found_known && t.found.media_sequence == 0 && t.found.set_id != set_id &&
      DoesVolumeExist(t.found.set_id, media_tape) != 0)
    DelMediaRecord(t.found.set_id);
  add_tape_volume(set_id, job_.media_label, span, now);
  link_set(job_.job_key, set_id, 1, span);
  job_.tape_set_number = 1;
  show_status("Initializing for backup...");
  return device_ok;
}

void local_media_device::note_read_set() {
  tape_set_record r;
  job_.read_set_id.clear();
  if (!read_record(tape_, ioctl_written_header, r)) return;
  char id[16];
  std::snprintf(id, sizeof id, "%lx", static_cast<unsigned long>(r.set_id));
  job_.read_set_id = id;
}

void local_media_device::record_rebuilt_tape(int span) {
  tape_set_record r;
  if (!read_record(tape_, ioctl_written_header, r)) return;
  uint32_t volume = r.set_id;
  if (job_.tape_set_number <= 1) {
    job_.media_label = r.volume_name;
    if (DoesVolumeExist(r.set_id, media_tape) == 0) add_tape_volume(r.set_id, r.volume_name, span, r.created);
    kept().imported_volume = r.set_id;
  } else if (kept().imported_volume != 0) {
    volume = kept().imported_volume;
  }
  char id[16];
  std::snprintf(id, sizeof id, "%lx", static_cast<unsigned long>(r.set_id));
  job_.rebuild_record_id = id;
  job_.set_name = r.set_name;
  link_set(id, volume, r.carried == 0 ? 1 : int(r.carried), span);
}

int local_media_device::next_tape(int span) {
  if (tape_write_) job_.overwrite = false;
  // While the box asks for the tape the job waits for it, and says so; the preparing of the
  // tape shows its own steps. Then the job's text of before (a close that filled the tape
  // goes on closing).
  const std::string before = job_.status_text ? job_.status_text() : std::string();
  show_status(("Waiting for continuation media for tape number " + std::to_string(span) + "...")
                  .c_str());
  int r = device_failed;
  if (raise(prompt_next_tape, std::to_string(span).c_str(), job_.media_label.c_str()) !=
      answer_cancel)
    r = open_tape(tape_write_ ? 'n' : 'r', span);
  if (r == device_ok) tape_span_ = span;
  if (job_.status_text) show_status(before.c_str());
  return r;
}

int64_t local_media_device::through_tapes(uint32_t length, const tape_step& step,
                                          tape_move& outcome) {
  uint32_t total = 0;
  outcome = tape_move::done;
  for (;;) {
    uint32_t count = 0;
    const int r = step(total, length - total, &count);
    total += std::min(count, length - total);
    // A move the drive could not make (a refused write, an unreadable block) is no end of
    // the set: the caller must learn that the set did not go through.
    if (r == stream_failed) {
      outcome = tape_move::failed;
      break;
    }
    // Other results end the move with what it delivered: a changer that went on to its next
    // tape (2) delivered the bytes too, and a set's end may come with its last bytes.
    count_changer_loads();
    if (r != stream_needs_medium) break;
    // The tape ended: the next one is wanted now, also when the step took every byte (a
    // write keeps its last block for the next tape).
    records_held_ = true;
    if (next_tape(tape_span_ + 1) != device_ok) {
      outcome = tape_move::no_next_tape;
      break;
    }
    if (total >= length) break;
  }
  return total;
}

void local_media_device::count_changer_loads() {
  if (!tape_) return;
  const int loads = tape_->changer_loads();
  if (loads > changer_loads_seen_) tape_span_ += loads - changer_loads_seen_;
  changer_loads_seen_ = loads;
}

void local_media_device::report_full_tape() {
  unistr line;
  const std::string tape = job_.media_label.empty() ? job_.device_name : job_.media_label;
  unistr::format(line, text_tape_full, tape.c_str(), tape_span_);
  log_level_line(log_level_error, line);
}

void local_media_device::write_tape(const uint8_t* data, int length, int& done) {
  tape_move outcome = tape_move::done;
  const int64_t total = through_tapes(
      uint32_t(length),
      [&](uint32_t at, uint32_t n, uint32_t* count) { return TapeWrite(tape_, data + at, n, count); },
      outcome);
  if (outcome != tape_move::done) lost_data_ = true;
  if (outcome == tape_move::no_next_tape) report_full_tape();
  // What did not reach a tape is refused with a short write: the set ends where it stands.
  // The job fails, and nobody stopped it, whether or not a prompt for the next tape was
  // answered with Cancel.
  done = int(total);
}

void local_media_device::read_tape(uint8_t* buffer, int length, int& done) {
  // Once a read failed, what follows on the tape cannot be trusted to belong to the set.
  if (tape_read_failed_) {
    done = done_cancelled;
    return;
  }
  tape_move outcome = tape_move::done;
  const int64_t total = through_tapes(
      uint32_t(length),
      [&](uint32_t at, uint32_t n, uint32_t* count) { return TapeRead(tape_, buffer + at, n, count); },
      outcome);
  const bool failed = outcome != tape_move::done;
  if (failed) {
    tape_read_failed_ = true;
    log_level_line(log_level_error, unistr(text_tape_unreadable));
  }
  // The bytes that came before the failure are the set's; the next read reports it.
  done = failed && total == 0 ? done_cancelled : int(total);
}

void local_media_device::close_tape(const std::string& text) {
  if (tape_ == nullptr) return;
  if (text == close_keep_tape) {
    // The next job (an import of the tape's next set) goes on with this handle; it asks
    // nothing of this device any more.
    tape_->set_overwrite_check(nullptr);
    kept().handle = tape_;
    tape_ = nullptr;
    return;
  }
  const bool eject = job_.eject && (text != close_verify || !tape_write_);
  int closed = TapeClose(tape_, eject);
  // The tape filled with the set's last data still to go: as a write would, the close asks
  // for the next tape and writes the rest there; without one the set ends on the full tape.
  while (closed == stream_needs_medium) {
    count_changer_loads();
    records_held_ = true;
    if (next_tape(tape_span_ + 1) != device_ok) {
      report_full_tape();
      lost_data_ = true;
      TapeClose(tape_, eject);
      break;
    }
    closed = TapeClose(tape_, eject);
  }
  if (closed != 0 && !lost_data_ && tape_write_) {
    lost_data_ = true;
    log_level_line(log_level_error, unistr("Couldn't close the tape: the set is not complete\n"));
  }
  if (tape_write_) tape_data_on_media_ = tape_->data_on_media();
  give_up(tape_);
}

int64_t local_media_device::data_on_media() const {
  if (tape_ != nullptr && tape_write_) return tape_->data_on_media();
  return tape_data_on_media_;
}

}  // namespace qr::dev
