#pragma once
// stream_session: one job's set from open to close. It opens the attached device with the
// job's open text, checks the device's status list, keys the stream, writes the volume header
// of a backup, makes its stream the job's stream and fills the transport's callbacks; at the
// end it writes the end block, closes the device with the close text that fits how the job
// ended, and says whether the set is complete.
//
// The device is attached by the caller (it picks local or remote by the URL) and outlives the
// session. A session belongs to the job thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "devices/backup_device.h"
#include "engine/bundle/bundle_stream.h"
#include "engine/bundle/stream_callbacks.h"
#include "engine/bundle/transport_record.h"

namespace qr::bundle {

// What the session takes from the job.
struct stream_job {
  std::string url;            // the device URL of the set
  int span_mb = 0;            // the job's span size; 0: the default
  bool encrypt = false;
  std::string key;            // the key text when encrypt is on
  int disaster_recovery = 0;  // "dr_bck"
  std::string windir;         // the Windows folder of this machine
  std::string job_key;
  bool disc_burn = false;
  std::string disc_path;
  bool disc_read = false;
  std::string activity;       // "backup", "backupverify", "rebuild", ...
  bool quiet_open_failure = false;  // a catalogue rebuild running past the last set
  dev::prompt_sink prompts;
  index_feed feed;            // the catalogue feed of index lines
  stream_hooks hooks;
  // Reading: whether the set may be read, by its header's key (bundle_stream::set_admission);
  // null reads every set.
  std::function<bool(const std::optional<std::string>& key)> admits_set;
};

class stream_session {
 public:
  stream_session() = default;
  ~stream_session();
  stream_session(const stream_session&) = delete;
  stream_session& operator=(const stream_session&) = delete;

  // Opens the set for the transport's operation (backup writes; import, restore and verify
  // read). 0, or -1: the device did not open, or the operation is none of those. A cancel by
  // the user shows in cancelled().
  int open(dev::backup_device& device, BUNDLE_TRANSPORT_S& transport, const stream_job& job);
  // 0 and the item's name in the transport's path; 1 when the set has no further item.
  int next_item(BUNDLE_TRANSPORT_S& transport);
  // Media the set has used so far.
  int media_count() const;
  // Writes the end block (when writing), closes the device and releases the stream. 0, or -1
  // when the set is not complete: a write, the flush or the device's close failed, or the
  // user cancelled a media request.
  int close(bool stop_requested);

  // The user cancelled a media prompt: the job must stop at once.
  bool cancelled() const { return cancelled_ || (stream_ && stream_->cancelled()); }
  bundle_stream* stream() { return stream_.get(); }
  // The device refused data of the set, and the set's bytes it took before that (both kept
  // after close).
  bool refused() const { return refused_ || (stream_ && stream_->write_failed()); }
  int64_t bytes_delivered() const { return stream_ ? stream_->bytes_delivered() : delivered_; }
  // The set's key check refused the job's key (kept after close): the job must fail.
  bool key_rejected() const { return key_rejected_ || (stream_ && stream_->key_rejected()); }
  // The key the set's header named, as the stream read it (kept after close).
  std::optional<std::string> source_key() const { return stream_ ? stream_->source_key() : source_key_; }
  // The set was not admitted: nothing after its header was read (kept after close).
  bool admission_refused() const {
    return admission_refused_ || (stream_ && stream_->admission_refused());
  }

 private:
  dev::backup_device* device_ = nullptr;
  std::unique_ptr<bundle_stream> stream_;
  stream_job job_;
  int32_t op_ = 0;
  bool cancelled_ = false;
  bool key_rejected_ = false;
  std::optional<std::string> source_key_;
  bool admission_refused_ = false;
  bool refused_ = false;
  int64_t delivered_ = 0;
  std::string item_name_;  // kept, so its room serves every item
};

}  // namespace qr::bundle
