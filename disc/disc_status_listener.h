#pragma once
// DiscStatusListener: turns the notices of the image builder, the data sources and the
// writers into the disc status record and the completion events.
//
// Notices arrive on worker threads while callers read the record: both sides take the
// record's lock, so a reader always sees one notice's text with its codes. Message boxes never
// block a worker: their texts go to the message hook as they come, and the listener keeps the
// messages of the last import or write for whoever started it (a job logs them).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "disc/disc_message.h"
#include "disc/disc_status.h"
#include "disc/image_build_sink.h"
#include "disc/track.h"
#include "disc/writer_status.h"
#include "platform/sync/event.h"

namespace qr::disc {

// Which operation the worker runs: decides which event its end sets.
enum class disc_operation { none, write, erase };

class DiscStatusListener : public TrackStatusSink, public WriterStatusSink, public ImageBuildSink {
 public:
  using message_hook = std::function<void(const disc_message& message)>;

  DiscStatusListener();

  _QRCD_STATUS Snapshot() const;
  // Replaces the status text (callers such as the engine's cancel write it directly).
  void SetStatusText(const std::string& text);
  // Keeps a message and hands it to the message hook, as the library's notices are.
  void Tell(disc_message_kind kind, const std::string& text) { show(kind, text); }
  // An import or a write starts: the messages of the one before go.
  void ClearMessages();
  // The messages since the last ClearMessages, in order: the listener's own list, shared, never
  // copied for a reader (a message that comes while a reader holds it goes to a new list).
  using message_list = std::shared_ptr<const std::vector<disc_message>>;
  message_list Messages() const;
  void SetLastWriteStatus(int32_t value);
  void SetMessageHook(message_hook hook);
  // Runs after a write completed and before its event is set (the disc view's refresh).
  void SetWriteCompleteHook(std::function<void()> hook);
  // Runs as a write has ended (done, failed or cancelled), with the record as that end left
  // it, before anything else can change it.
  using write_end_hook = std::function<void(const _QRCD_STATUS& record)>;
  void SetWriteEndHook(write_end_hook hook);

  // The events of the operation about to start; the listener sets them at its end.
  void BeginOperation(disc_operation operation, sync::event end);
  // A cancel was asked: its event is set when the write ends, however it ends.
  void BeginCancel(sync::event cancelled);
  // An operation began and its end was not yet told.
  bool Running() const;

  void OnTrackStatus(int32_t code, const track_status_record& record) override;
  void OnWriterStatus(const WriterNotice& notice) override;
  void OnCacheStatus(const cache_status& status) override;

  void EntryAdded(CIsoEntry&) override {}
  void EntryRemoved(CIsoEntry&) override {}
  void EntryRenamed(CIsoEntry&) override {}
  void PathChanged(CIsoEntry&) override {}
  void EntryListed(CIsoEntry&) override {}
  bool ConfirmReplace(CIsoEntry&) override { return true; }
  void ImageReset() override {}

 private:
  void set_text(const std::string& text);
  void show(disc_message_kind kind, const std::string& text);
  void end_operation(bool cancelled);
  bool apply_writer_notice(const WriterNotice& notice);

  mutable std::mutex lock_;
  _QRCD_STATUS status_{};
  message_hook message_hook_;
  std::shared_ptr<std::vector<disc_message>> messages_;
  std::function<void()> write_complete_hook_;
  write_end_hook write_end_hook_;
  disc_operation operation_ = disc_operation::none;
  sync::event end_;
  sync::event cancel_;
};

}  // namespace qr::disc
