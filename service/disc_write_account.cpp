#include "service/disc_write_account.h"

#include <cstring>

#include "disc/disc_codes.h"

namespace qr::host {
namespace {

// `text` cut to `room` bytes, never inside a UTF-8 character.
std::string cut(const std::string& text, size_t room) {
  if (text.size() <= room) return text;
  size_t end = room;
  while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

void disc_write_account::begin(uint32_t uid, job_moment jobs) {
  const std::lock_guard hold(lock_);
  open_ = true;
  started_ = true;
  owner_ = uid;
  ended_ = jobs.ended;
  messages_.clear();
}

void disc_write_account::not_started() {
  const std::lock_guard hold(lock_);
  started_ = false;
}

bool disc_write_account::add(const disc::disc_message& message, job_moment jobs) {
  const std::lock_guard hold(lock_);
  if (!current(jobs)) return false;
  messages_.push_back(message);
  return true;
}

void disc_write_account::forget() {
  const std::lock_guard hold(lock_);
  open_ = false;
  messages_.clear();
}

uint32_t disc_write_account::owner() const {
  const std::lock_guard hold(lock_);
  return owner_;
}

void disc_write_account::show(uint32_t uid, job_moment jobs, disc::_QRCD_STATUS& record) const {
  const std::lock_guard hold(lock_);
  if (!current(jobs) || uid != owner_ || messages_.empty()) return;
  // A write that did not start said why in the record already; one that runs is shown as it
  // goes.
  std::string lead;
  switch (record.LastWriteStatus) {
    case disc::last_write_complete: {
      size_t named = 0;
      for (const disc::disc_message& m : messages_)
        if (m.kind != disc::disc_message_kind::refused) ++named;
      lead = "Write complete; " + std::to_string(named) +
             (named == 1 ? " item is" : " items are") + " not on the disc as added. ";
      break;
    }
    case disc::last_write_failed: lead = "Write error. "; break;
    case disc::last_write_cancelled: lead = "Write cancelled. "; break;
    default:
      if (started_) return;
  }
  // The first message that says something is missing weighs most.
  const disc::disc_message* first = &messages_.front();
  bool lost = false;
  for (const disc::disc_message& m : messages_)
    if (disc::loses_data(m.kind)) {
      if (!lost) first = &m;
      lost = true;
    }
  const std::string text = cut(lead + first->text, sizeof record.status - 1);
  std::memcpy(record.status, text.c_str(), text.size() + 1);
  record.trackStatus = lost ? disc::track_item_unreadable : disc::track_item_changed;
}

}  // namespace qr::host
