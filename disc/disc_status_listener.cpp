#include "disc/disc_status_listener.h"

#include <cstdio>
#include <cstring>

#include "disc/cd_writer.h"
#include "disc/disc_codes.h"
#include "foundation/utf8.h"
#include "platform/fs/name_mapping.h"

namespace qr::disc {
namespace {

// A path as a message shows it: valid UTF-8. A name's bytes that are not UTF-8 travel as lone
// surrogates (name_mapping.h), which UTF-8 cannot hold: each shows as U+FFFD.
std::string readable(const std::string& path) {
  std::u16string units = fs::from_utf8(path);
  replace_lone_surrogates(units);
  return fs::to_utf8(units);
}

}  // namespace

DiscStatusListener::DiscStatusListener()
    : messages_(std::make_shared<std::vector<disc_message>>()) {
  status_.percentComplete = 0;
}

_QRCD_STATUS DiscStatusListener::Snapshot() const {
  std::lock_guard<std::mutex> hold(lock_);
  return status_;
}

void DiscStatusListener::set_text(const std::string& text) {
  std::snprintf(status_.status, sizeof status_.status, "%s", text.c_str());
}

void DiscStatusListener::SetStatusText(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  set_text(text);
}

void DiscStatusListener::SetLastWriteStatus(int32_t value) {
  std::lock_guard<std::mutex> hold(lock_);
  status_.LastWriteStatus = value;
}

void DiscStatusListener::SetMessageHook(message_hook hook) {
  std::lock_guard<std::mutex> hold(lock_);
  message_hook_ = std::move(hook);
}

void DiscStatusListener::SetWriteCompleteHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> hold(lock_);
  write_complete_hook_ = std::move(hook);
}

void DiscStatusListener::SetWriteEndHook(write_end_hook hook) {
  std::lock_guard<std::mutex> hold(lock_);
  write_end_hook_ = std::move(hook);
}

void DiscStatusListener::BeginOperation(disc_operation operation, sync::event end) {
  std::lock_guard<std::mutex> hold(lock_);
  operation_ = operation;
  end_ = std::move(end);
  cancel_.close();
}

void DiscStatusListener::BeginCancel(sync::event cancelled) {
  std::lock_guard<std::mutex> hold(lock_);
  cancel_ = std::move(cancelled);
}

void DiscStatusListener::ClearMessages() {
  std::lock_guard<std::mutex> hold(lock_);
  messages_ = std::make_shared<std::vector<disc_message>>();
}

DiscStatusListener::message_list DiscStatusListener::Messages() const {
  std::lock_guard<std::mutex> hold(lock_);
  return messages_;
}

void DiscStatusListener::show(disc_message_kind kind, const std::string& text) {
  message_hook hook;
  disc_message message{kind, text};
  {
    std::lock_guard<std::mutex> hold(lock_);
    hook = message_hook_;
    // A reader holds the list: it keeps what it was given, the listener goes on in a copy.
    if (messages_.use_count() > 1)
      messages_ = std::make_shared<std::vector<disc_message>>(*messages_);
    messages_->push_back(message);
  }
  if (hook) hook(message);
}

// Under the lock. A write that was cancelled sets the cancel's event alone: its own event,
// set with nobody waiting, would stay set and end the next write's wait at once. Any other end
// sets the operation's event, and a pending cancel's too. The events are let go, so that the
// next operation's are its own.
void DiscStatusListener::end_operation(bool cancelled) {
  if (!cancelled || !cancel_.valid())
    if (end_.valid()) end_.set();
  if (cancel_.valid()) cancel_.set();
  end_.close();
  cancel_.close();
  operation_ = disc_operation::none;
}

bool DiscStatusListener::Running() const {
  std::lock_guard<std::mutex> hold(lock_);
  return operation_ != disc_operation::none;
}

void DiscStatusListener::OnTrackStatus(int32_t code, const track_status_record& record) {
  static const char* const texts[] = {"Reading files...", "Creating data volume...",
                                      "Track File Error", "Track write complete..."};
  // The message names the file: a tree can hold many, and only the name says which to fix.
  const std::string reason = record.reason.empty() ? std::string() : " (" + record.reason + ")";
  if (code == track_item_unreadable)
    show(record.refuses_write ? disc_message_kind::refused : disc_message_kind::left_out,
         "Track File Error: " + readable(record.current_item) + reason);
  if (code == track_item_changed)
    show(disc_message_kind::changed,
         "Track File Changed: " + readable(record.current_item) + reason);
  std::lock_guard<std::mutex> hold(lock_);
  status_.trackStatus = code;
  if (code >= 0 && code <= 3) set_text(texts[code]);
}

void DiscStatusListener::OnCacheStatus(const cache_status& status) {
  std::lock_guard<std::mutex> hold(lock_);
  status_.cacheStatus = status.code;
  char text[100];
  switch (status.code) {
    case cache_opening: set_text("Opening stream. Please wait..."); break;
    case cache_progress:
      std::snprintf(text, sizeof text, "Caching image....%2d complete", status.percent);
      set_text(text);
      break;
    case cache_closing: set_text("Closing stream..."); break;
    case cache_write_failed: set_text("Error caching image"); break;
    default: break;
  }
}

void DiscStatusListener::OnWriterStatus(const WriterNotice& notice) {
  if (notice.code == notice_error && notice.writer) {
    const WriterErrorDetails& d = notice.writer->GetErrorDetails();
    char text[400];
    // A drive that reported nothing (no sense at all) has no error to show.
    if (d.drive.key == 0 && d.drive.asc == 0 && d.drive.ascq == 0)
      std::snprintf(text, sizeof text, "%s  - Type:%d", d.message.c_str(), d.number);
    else
      std::snprintf(text, sizeof text, "%s  - Type:%d  \nDriveError:#%d  - %s", d.message.c_str(),
                    d.number, d.drive.code, d.drive.text);
    show(disc_message_kind::refused, text);
  }
  if (notice.code == notice_complete) {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> hold(lock_);
      hook = write_complete_hook_;
    }
    if (hook) hook();
  }
  write_end_hook end_hook;
  _QRCD_STATUS ended{};
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (apply_writer_notice(notice) && write_end_hook_) {
      end_hook = write_end_hook_;
      ended = status_;
    }
  }
  if (end_hook) end_hook(ended);
}

// Under the lock: whether the notice ended a write.
bool DiscStatusListener::apply_writer_notice(const WriterNotice& notice) {
  status_.writeStatus = notice.code;
  char text[100];
  switch (notice.code) {
    case notice_closing_disc: set_text("Closing disc..."); break;
    case notice_closing_session: set_text("Closing session..."); break;
    case notice_closing_track: set_text("Closing track..."); break;
    case notice_progress: {
      const int p = notice.total ? int(double(notice.current) / notice.total * 100) : 0;
      std::snprintf(text, sizeof text, "Writing disc: %d%% complete", p);
      set_text(text);
      status_.percentComplete = p;
      break;
    }
    case notice_cancelled:
      set_text("Write cancelled");
      status_.LastWriteStatus = last_write_cancelled;
      end_operation(true);
      return true;
    case notice_complete:
      set_text("Write complete. Please wait...");
      status_.percentComplete = 100;
      status_.LastWriteStatus = last_write_complete;
      end_operation(false);
      return true;
    case notice_error: {
      // An erase ends with this notice too.
      const bool writing = operation_ == disc_operation::write;
      set_text("Write error");
      status_.LastWriteStatus = last_write_failed;
      end_operation(false);
      return writing;
    }
    case notice_erasing: set_text("Erasing disc. Please wait..."); break;
    case notice_erase_complete:
      set_text("Erase complete");
      end_operation(false);
      break;
    case notice_lead_in:
    case notice_lead_out:
      std::snprintf(text, sizeof text,
                    notice.code == notice_lead_in ? "Writing lead-in blocks....%u of %u total"
                                                  : "Writing lead-out blocks....%u of %u total",
                    notice.current, notice.total);
      set_text(text);
      break;
    case notice_preparing:
      status_.percentComplete = 0;
      set_text("Preparing to write disc...");
      break;
    case notice_caching: set_text("Caching image..."); break;
    default: break;
  }
  return false;
}

}  // namespace qr::disc
