/*
 * Runs one set at a time on a device the caller owns: open checks the device, builds the stream
 * and publishes it to the callbacks, next_item steps through a set being read, and close finishes
 * the stream before the device. The stream exists only between a successful open and close, so
 * close copies its outcome into members that the accessors use afterwards.
 */
#include "engine/bundle/stream_session.h"

#include <cstring>

#include "devices/device_codes.h"
#include "engine/bundle/stream_device.h"
#include "foundation/job_log.h"
#include "foundation/results.h"

namespace qr::bundle {

stream_session::~stream_session() {
  // A session dropped while open still finishes its stream and closes its device, as a job that
  // was not stopped.
  if (stream_) close(false);
}

int stream_session::open(dev::backup_device& device, BUNDLE_TRANSPORT_S& transport,
                         const stream_job& job) {
  // A set still open is closed first, while `op_`, `job_` and `device_` still describe it.
  if (stream_) close(false);
  op_ = transport.op;
  key_rejected_ = false;
  source_key_.reset();
  admission_refused_ = false;
  refused_ = false;
  delivered_ = 0;
  const bool writing = op_ == op_backup;
  if (!writing && op_ != op_import && op_ != op_restore && op_ != op_verify) return result_failed;
  job_ = job;
  device_ = &device;

  const int burn = writing && job.disc_burn ? 1 : 0;
  const unistr drive_path(writing ? job.disc_path.c_str() : "");
  unistr lasterr;
  const int opened = open_and_check(device, build_open_text(unistr(job.url.c_str()),
                                                            writing ? "w" : "r", job.span_mb),
                                    burn, drive_path, job.prompts, lasterr);
  if (opened != dev::device_ok) {
    if (!job.quiet_open_failure)
      log_level_format1(log_level_error, unistr("not opened: devopen() returned: \"%s\"\n"), lasterr);
    cancelled_ = opened == dev::device_cancelled;
    device_ = nullptr;
    return result_failed;
  }
  // Made once the device is open: how a set is read depends on what the device holds.
  stream_ = std::make_unique<bundle_stream>(device, writing);
  stream_->set_index_feed(job.feed);
  stream_->set_refusal_hook(job.hooks.device_refused);
  if (!writing) stream_->set_admission(job.admits_set);
  if (job.encrypt && !job.key.empty()) {
    // The key goes in before the volume header is written or any item is read.
    stream_->set_key(job.key);
    log_line(unistr(text_data_encrypted));
  }
  set_job_stream(stream_.get(), job.hooks);
  fill_transport(transport);
  if (writing) stream_->write_volume_header({job.disaster_recovery, job.windir, job.job_key});
  return result_ok;
}

int stream_session::next_item(BUNDLE_TRANSPORT_S& transport) {
  // A session that is not open answers like a set with no further item.
  if (!stream_) return 1;
  std::string& name = item_name_;
  if (stream_->next_item(name, op_ == op_import) != 0) return 1;
  set_field(transport.path, name.c_str());
  return 0;
}

int stream_session::media_count() const { return device_ ? device_->media_count() : 0; }

int stream_session::close(bool stop_requested) {
  if (!stream_) return result_failed;
  const bool writing = op_ == op_backup;
  // The stream must finish while the device is still open to take what it writes.
  const bool stream_complete = stream_->finish() == result_ok;
  const close_situation situation{stop_requested, writing && job_.disc_burn, job_.disc_read,
                                  job_.activity};
  const char* text = close_text_for(situation);
  // A disc is burned only for a backup whose close text is not the discard one, so a stopped burn
  // job passes 0.
  const int burn = writing && job_.disc_burn && std::strcmp(text, dev::close_discard) != 0 ? 1 : 0;
  device_->close(unistr(text), burn, unistr(writing ? job_.disc_path.c_str() : ""), job_.prompts);
  // failed() is asked after the device's close, so a failure during the close counts too.
  const bool complete = stream_complete && !device_->failed() && !cancelled();
  // These accessors consult the live stream, so their answers are stored before it is released
  // below.
  cancelled_ = cancelled();
  key_rejected_ = key_rejected();
  source_key_ = source_key();
  admission_refused_ = admission_refused();
  refused_ = refused();
  delivered_ = stream_->bytes_delivered();
  // The job's stream is unset only if it is still this one, so a stream set by someone else stays
  // in place.
  if (job_stream() == stream_.get()) set_job_stream(nullptr);
  stream_.reset();
  device_ = nullptr;
  return complete ? result_ok : result_failed;
}

}  // namespace qr::bundle
