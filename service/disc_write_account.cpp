/*
 * Keeps for each user the outcome of the last disc write that user started. A write is opened for
 * one owner, gathers the library's messages while open, and is closed by its end or its failed
 * start, which folds the messages into the record kept. Status calls then get that record in place
 * of the live one until it is forgotten.
 */
#include "service/disc_write_account.h"

#include <cstring>

#include "disc/disc_codes.h"

namespace qr::host {
namespace {

// `text` cut to `room` bytes, never inside a UTF-8 character.
std::string cut(const std::string& text, size_t room) {
  // With room 4, "abcé" (5 bytes) would be split inside the last character, so end steps back to 3
  // and "abc" is returned.
  if (text.size() <= room) return text;
  size_t end = room;
  while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

void disc_write_account::begin(uint32_t uid) {
  const std::lock_guard hold(lock_);
  writing_ = true;
  owner_ = uid;
  messages_.clear();
}

void disc_write_account::not_started(const disc::_QRCD_STATUS& record) {
  const std::lock_guard hold(lock_);
  // The record says why already; what the refusal told is shown with it.
  keep(record);
}

bool disc_write_account::add(const disc::disc_message& message) {
  const std::lock_guard hold(lock_);
  if (!writing_) return false;
  messages_.push_back(message);
  return true;
}

void disc_write_account::ended(const disc::_QRCD_STATUS& record) {
  const std::lock_guard hold(lock_);
  // An end that comes with no caller's write open, such as a job's, leaves the kept records alone.
  if (writing_) keep(record);
}

// Expects lock_ to be held by the caller.
void disc_write_account::keep(const disc::_QRCD_STATUS& record) {
  disc::_QRCD_STATUS shown = record;
  describe(shown);
  kept_[owner_] = shown;
  writing_ = false;
}

void disc_write_account::forget(uint32_t uid) {
  const std::lock_guard hold(lock_);
  kept_.erase(uid);
  // The messages of a write still running are spared, as its end needs them.
  if (uid == owner_ && !writing_) messages_.clear();
}

uint32_t disc_write_account::owner() const {
  const std::lock_guard hold(lock_);
  return owner_;
}

void disc_write_account::show(uint32_t uid, disc::_QRCD_STATUS& record) const {
  const std::lock_guard hold(lock_);
  // The owner of a running write sees the live record, not the previous outcome.
  if (writing_ && uid == owner_) return;
  const auto found = kept_.find(uid);
  if (found != kept_.end()) record = found->second;
}

void disc_write_account::describe(disc::_QRCD_STATUS& record) const {
  if (messages_.empty()) return;
  // A write that did not start is told by its refusal alone.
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
    default: break;
  }
  // The first message that says something is missing weighs most.
  const disc::disc_message* first = &messages_.front();
  bool lost = false;
  for (const disc::disc_message& m : messages_)
    if (disc::loses_data(m.kind)) {
      if (!lost) first = &m;
      lost = true;
    }
  // One byte stays free for the terminator, which the copy includes.
  const std::string text = cut(lead + first->text, sizeof record.status - 1);
  std::memcpy(record.status, text.c_str(), text.size() + 1);
  record.trackStatus = lost ? disc::track_item_unreadable : disc::track_item_changed;
}

}  // namespace qr::host
