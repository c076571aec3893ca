#include "devices/local_media_device.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "devices/device_codes.h"
#include "devices/disc_media.h"
#include "devices/device_list.h"
#include "devices/eject_volume.h"
#include "engine/bundle/list_document.h"
#include "foundation/job_log.h"
#include "foundation/results.h"
#include "foundation/unc_files.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/file_status.h"

namespace qr::dev {
namespace {

// Set files and their spans: readable by the user who made them only.
constexpr unsigned private_set_mode = 0600;

// The default number of attempts to open a set file on a removable drive.
constexpr int default_open_attempts = 15;
// Starting count of a fixed drive's attempts: it gets one.
constexpr int fixed_drive_attempts_used = 10000;

bool contains(const std::string& text, char ch) { return text.find(ch) != std::string::npos; }

bool is_disk_url(const unistr& url) {
  return has_prefix(url, scheme_disk) || has_prefix(url, scheme_disc);
}

// Clears the attributes of an existing file (a read-only set file must not stay) and deletes
// it.
void delete_set_file(const unistr& path) {
  fs::set_file_attributes(path.view(), 0);
  unc_remove(path);
}

}  // namespace

local_media_device::local_media_device(device_job& job) : job_(job) {}

local_media_device::~local_media_device() {
  if (kind_ == kind_set_file) file_.close();
  close_tape("");
}

int local_media_device::raise(int code, const char* text1, const char* text2) {
  return raise_prompt(prompts_, code, text1, text2);
}

void local_media_device::fail_open(const char* lasterr) {
  status_.set(status_lasterr, unistr(lasterr));
  status_.set(status_opened, unistr());
}

void local_media_device::take_open_text(const unistr& open_text) {
  unistr url, rest, mode, span;
  split_at(open_text, '|', url, rest);
  split_at(rest, '*', mode, span);
  if (!span.empty()) span_size_ = std::max<long long>(0, std::strtoll(span.str().c_str(), nullptr, 10));
  url_ = url;
  status_.set(status_device, url);
  if (contains(mode.str(), '+')) {
    namer_.next_span();  // the mode of the previous open stays
    return;
  }
  namer_.set_base(url);
  mode_ = mode.str();
  // A set file named with its span number ("set_003.qk7") starts a read at that span.
  if (namer_.span_number() == 1 && job_.restore_start_sequence < 0 && is_disk_url(url)) {
    const int first = span_suffix_number(unistr(url.view().substr(7)));
    if (first > 1) job_.restore_start_sequence = first;
  }
}

void local_media_device::find_removable_drive(const unistr& url) {
  removable_ = false;
  drive_letter_ = url.view().size() > 7 ? url[7] : 0;
  fs::drive_entry drive;
  if (drive_letter_ != 0 && fs::find_drive(drive_letter_, drive)) {
    const int32_t type = device_type_of_drive_kind(drive.kind);
    removable_ = type == devtype_removable || type == devtype_disc_writer;
  }
}

void local_media_device::open(const unistr& open_text, int flags, unistr,
                              const prompt_sink& prompts) {
  prompts_ = prompts;
  status_.set(status_lasterr, unistr());
  take_open_text(open_text);
  if (job_.disc_read == 1) job_.disc_read = 2;
  if (job_.restore_start_sequence > 0) {
    for (int i = 1; i < job_.restore_start_sequence; ++i) namer_.next_span();
    job_.restore_start_sequence = -1;
  }
  const unistr name = namer_.name();
  kind_ = kind_none;
  write_mode_ = contains(mode_, 'w');

  if (has_prefix(url_, scheme_tape)) {
    open_tape_device();
    return;
  }
  if (!is_disk_url(url_)) {
    fail_open(lasterr_device);
    return;
  }
  const bool burning = write_mode_ && ((flags & 0xFF) != 0 || job_.disc_burn);
  if (write_mode_ && namer_.legacy_kind() != legacy_none) {
    // One name for every span: writing would delete each span as the next one starts.
    log_level_format1(log_level_error, unistr("%s: sets of the older format are only read\n"), url_);
    fail_open(lasterr_device);
    return;
  }
  const unistr path = strip_prefix(scheme_disk, strip_prefix(scheme_disc, name));
  if (!contains(mode_, 'b')) mode_ += 'b';
  find_removable_drive(url_);
  if (burning) {
    // The set files are staged on disk; the disc stands for the removable medium.
    if (namer_.media_sequence() == 1 && !open_first_disc(path)) return;
    removable_ = true;
  } else if (write_mode_ && namer_.media_sequence() == 1 && !open_first_medium(path)) {
    return;
  }
  if (write_mode_) {
    delete_set_file(path);
    unc_mkdirs(path);
  }
  if (!open_set_file(path)) return;
  if (job_.restore_start_offset >= 0) {
    file_.seek(job_.restore_start_offset, file_handle::from_begin);
    job_.restore_start_offset = -1;
  }
  kb_read_ = 0;
  span_countdown_ = span_reload_ = span_size_;
}

bool local_media_device::open_first_medium(const unistr& path) {
  if (!removable_) {
    record_fixed_disk_media(path);
    return true;
  }
  const int r = open_removable_disk(path, namer_.media_sequence());
  if (r < 0) {
    fail_open(r == device_cancelled ? lasterr_aborted : lasterr_device);
    return false;
  }
  return true;
}

bool local_media_device::open_set_file(const unistr& path) {
  set_file_path_ = path;
  const int limit = job_.timeout > 0 ? job_.timeout / 2 : default_open_attempts;
  int attempts = removable_ || job_.disc_read != 0 ? 0 : fixed_drive_attempts_used;
  written_out_ = 0;
  int refusal = 0;
  for (;;) {
    // A set holds its owner's files, whoever else may read them: it is its owner's alone,
    // and a set written goes into no file or link another user put at its name first.
    std::string taken_by_another;
    const int opened = write_mode_ ? file_.create_own(path, private_set_mode, &taken_by_another)
                                   : file_.open(path, mode_.c_str(), private_set_mode);
    if (!taken_by_another.empty()) {
      log_level_format1(log_level_error, unistr("The set was not written: %s\n"),
                        unistr(taken_by_another.c_str()));
      break;
    }
    if (opened == result_ok) {
      // A set is read once, from start to end: it has no use for the system's cache, and the
      // copy out of it would set the pace of a restore or verify of large files.
      file_.read_around_cache();
      kind_ = kind_set_file;
      status_.set(status_opened, unistr(opened_disk));
      return true;
    }
    refusal = errno;
    if (++attempts >= limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(job_.retry_pause_ms));
    if (!write_mode_ && job_.disc_read != 0) {
      if (wait_for_disc_file(path) < 0) break;
    } else if (removable_ && !write_mode_ && wait_for_disk_file(path, namer_.media_sequence()) < 0) {
      break;
    }
  }
  // Another user's set says so, rather than that the device failed.
  fail_open(refusal == EACCES && !write_mode_ ? lasterr_set_private : lasterr_device);
  return false;
}

int64_t local_media_device::data_offset() {
  if (kind_ == kind_tape) return TapeTell(tape_);
  return kind_ == kind_set_file ? file_.position() : 0;
}

void local_media_device::log_write_error() {
  log_level_format1(log_level_error,
                    unistr("Couldn't write %s: the disk is full or refused the data\n"),
                    set_file_path_);
}

void local_media_device::write(int type, const void* data, int length, int& done) {
  if (type == type_control) return;
  if (kind_ == kind_tape && length >= 0) {
    write_tape(static_cast<const uint8_t*>(data), length, done);
    return;
  }
  if (kind_ != kind_set_file || length < 0) {
    done = 0;
    return;
  }
  const uint8_t* at = static_cast<const uint8_t*>(data);
  int64_t remaining = length;
  int64_t total = 0;
  for (;;) {
    // A span ends where it would were every write one buffer long: a longer write is cut
    // where the span fills.
    const int64_t piece =
        span_countdown_ > 0 ? std::min<int64_t>(remaining, span_countdown_ * 1024) : remaining;
    const int64_t before = file_.position();
    file_.write(at, 1, size_t(piece));
    const int64_t written = std::max<int64_t>(0, file_.position() - before);
    bool span_full = false;
    if (written > 0) {
      bytes_written_ += written;
      total += written;
      write_out_behind();
      if (span_countdown_ != 0) {
        span_countdown_ -= written / 1024;
        if (span_countdown_ <= 0) {
          span_countdown_ = span_reload_;
          span_full = true;
        }
      }
    }
    if (written == remaining && !span_full) break;
    if (written < piece) {
      if (!removable_) {
        // A fixed disk has no next medium: more set files would only fill it with empty
        // spans. The set is lost.
        lost_data_ = true;
        log_write_error();
        break;
      }
      if (!span_full) capacity_ = bytes_written_;  // the medium is full
    }
    if (next_span() != 0) {
      done = done_cancelled;
      return;
    }
    at += written;
    remaining -= written;
    if (remaining <= 0) break;
  }
  done = int(total);
}

// The close makes the set durable, writing out what is still in memory; were all of it left
// for then, the job would wait at its end while the disk writes the whole set.
bool local_media_device::takes_writes_of_any_length() const { return kind_ == kind_set_file; }

void local_media_device::write_out_behind() {
  const int64_t position = file_.position();
  if (position < written_out_) written_out_ = position;
  if (position - written_out_ < write_out_step) return;
  file_.start_write_out(written_out_, position - written_out_);
  written_out_ = position;
}

void local_media_device::read(int type, void* buffer, int length, int& done) {
  if (type == type_control) {
    status_.set(status_device, url_);
    status_.set(status_opened, unistr(kind_ == kind_tape ? opened_tape
                                      : kind_ == kind_set_file ? opened_disk : ""));
    unistr text;
    bundle::list_xml_write(status_, text);
    const std::string bytes = text.str();
    if (length <= 0 || bytes.empty()) {
      done = 0;
      return;
    }
    // The copy never passes the room the caller gave, and always ends with a NUL.
    const size_t n = std::min(bytes.size(), size_t(length) - 1);
    std::memcpy(buffer, bytes.data(), n);
    static_cast<char*>(buffer)[n] = 0;
    done = int(n + 1);
    return;
  }
  if (kind_ == kind_tape && length >= 0) {
    read_tape(static_cast<uint8_t*>(buffer), length, done);
    return;
  }
  if (kind_ != kind_set_file || length < 0) {
    done = 0;
    return;
  }
  uint8_t* at = static_cast<uint8_t*>(buffer);
  int64_t remaining = length;
  int64_t total = 0;
  while (remaining > 0) {
    const int64_t got = std::max<int64_t>(0, file_.read(at, 1, size_t(remaining)));
    total += got;
    at += got;
    remaining -= got;
    // A span's end is answered as a short read: only when the reader asks again, past the
    // last byte of this set file, does the next span open. A reader that met the set's end
    // block never asks, so no medium is asked for that does not exist.
    if (got > 0 || remaining == 0) break;
    if (job_.last_media_number >= 0 && namer_.media_sequence() >= job_.last_media_number) break;
    if (next_span() != 0) break;
  }
  kb_read_ += total / 1024;
  done = int(total);
}

int local_media_device::read_in_medium(void* buffer, int length) {
  if (kind_ != kind_set_file || length < 0) return -1;
  const int64_t got = file_.read(buffer, 1, size_t(length));
  if (got < 0) return -1;
  kb_read_ += got / 1024;
  return int(got);
}

void local_media_device::note_medium_full() {
  for (int sequence = next_table_index_; sequence <= namer_.media_sequence(); ++sequence)
    job_.spans.set(sequence, medium_number_);
  next_table_index_ = namer_.media_sequence() + 1;
  ++medium_number_;
}

void local_media_device::close(const unistr& close_text, int, unistr, const prompt_sink&) {
  const std::string text = close_text.str();
  if (kind_ == kind_tape) {
    close_tape(text);
    kind_ = kind_none;
    return;
  }
  const bool staged = kind_ == kind_set_file && disc_ && write_mode_;
  if (kind_ == kind_set_file) {
    const bool flushed = !write_mode_ || file_.flush() == result_ok;
    const bool closed = file_.close() == result_ok;
    if (write_mode_ && !(flushed && closed)) {
      lost_data_ = true;
      log_level_format1(log_level_error, unistr("Couldn't close %s: the set is not complete\n"),
                        set_file_path_);
    }
    if (!text.empty() && text[0] == close_eject_prefix) eject_volume(set_file_path_);
  }
  if (text == close_complete || text == close_full || text == close_verify) medium_full_ = true;
  const int medium = medium_number_;
  if (write_mode_ && removable_ && kind_ != kind_none) {
    const int64_t kb_left = capacity_ < 0 ? span_size_ : (capacity_ - bytes_written_) / 1024;
    if (span_size_ > kb_left) {
      if (kb_left > 0) span_size_ = kb_left;
      else medium_full_ = true;
    }
    if (medium_full_) note_medium_full();
  }
  // Only now is it known whether the disc is full: a full one is burnt before the next one
  // is asked for, which clears the image.
  if (staged) close_staged(text, medium);
  // A burnt set's disc comes out; so does a disc read to its end when the job asks for it.
  // (Not at a span's close: the spans of one disc are burnt together later.)
  const bool burnt = staged && text == close_complete;
  if (burnt || (kind_ == kind_set_file && medium_full_ && job_.disc_read != 0 && job_.eject))
    disc().eject();
  kind_ = kind_none;
}

disc_media& local_media_device::disc() {
  if (!disc_) disc_ = std::make_unique<disc_media>(job_, job_.disc);
  return *disc_;
}

bool local_media_device::open_first_disc(const unistr& path) {
  disc_ = std::make_unique<disc_media>(job_, job_.disc);
  int64_t span_kb = 0;
  int r = disc_try_again;
  const std::string staged = path.str();
  const std::string name = staged.substr(staged.rfind('\\') + 1);
  while (r == disc_try_again) r = disc_->open_disc(job_.disc.drive_path, name, span_kb, prompts_);
  if (r != disc_ok) {
    fail_open(r == disc_cancelled ? lasterr_aborted : lasterr_device);
    return false;
  }
  capacity_ = disc_->usable();
  bytes_written_ = 0;
  if (span_size_ == 0 || span_size_ > span_kb) span_size_ = span_kb;
  return true;
}

void local_media_device::close_staged(const std::string& text, int medium) {
  if (text == close_discard) {
    disc_->discard(set_file_path_.str());
    return;
  }
  const bool full = medium_full_ || text == close_complete || text == close_full ||
                    text == close_verify;
  const int r =
      disc_->add_set_file(set_file_path_.str(), full, namer_.media_sequence(), medium, prompts_);
  // A set file that never reached a disc, or a disc that lacks some of what was staged for it
  // (the log names what): the job must not be recorded complete.
  if (r != disc_ok || disc_->items_left_out()) lost_data_ = true;
  if (r != disc_ok)
    log_level_format1(log_level_error, unistr("Couldn't burn %s to the disc\n"), set_file_path_);
}

int local_media_device::next_span() {
  close(unistr(close_span), 0, unistr(), nullptr);
  set_file_namer next = namer_;
  next.next_span();
  const unistr next_path = strip_prefix(scheme_disk, strip_prefix(scheme_disc, next.name()));
  if (write_mode_) delete_set_file(next_path);
  const unistr open_text(url_, unistr("|++"));
  if (medium_full_ && write_mode_ && removable_) {
    medium_full_ = false;
    const int r = ask_next_disk(next_path, next.media_sequence());
    if (r < 0) return r;
  } else if (write_mode_ && capacity_ >= 0 && bytes_written_ >= capacity_) {
    return device_failed;
  }
  open(open_text, 0, unistr(), prompts_);
  return kind_ == kind_set_file ? device_ok : device_failed;
}

}  // namespace qr::dev
