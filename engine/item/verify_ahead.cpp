#include "engine/item/verify_ahead.h"

#include "engine/item/body_buffer.h"
#include "engine/item/worker_streams.h"

namespace qr::engine {

pending_verify::pending_verify(const restore_place& place, uint64_t recorded_size, bool compressed,
                               const blowfish* cipher)
    : place_(place),
      recorded_size_(recorded_size),
      compressed_(compressed),
      cipher_(cipher),
      feed_(verify_ahead::chunks_per_file) {}

void pending_verify::prepare() {
  target_.emplace();
  opened_ = target_->open_for_verify(place_) == fs::ok;
}

void pending_verify::run() {
  if (!target_) prepare();
  {
    body_buffer buffer;
    result_ = compare_with_disk(buffer.data());
  }
  // The job thread may free this the moment it is finished.
  feed_.finish();
}

pending_verify::outcome pending_verify::compare_with_disk(uint8_t* buffer) {
  file_write_context& target = *target_;
  outcome found = opened_ ? outcome::same : outcome::missing;
  body_streams& streams = thread_body_streams();
  streams.stored.read_from(feed_, cipher_);
  gzip_stream& gz = streams.gz;
  byte_stream* reader = &streams.stored;
  if (compressed_) {
    gz.open(&streams.stored, "r");
    reader = &gz;
  }
  // The body is read to its end past a difference too: the job counts every byte of it.
  for (size_t n; (n = reader->read(buffer, body_chunk)) > 0;) {
    delivered_ += n;
    if (found == outcome::same && target.compare(buffer, n) != 0) found = outcome::differs;
  }
  // The same answers as a compare on the job thread: a file that is not there is missing, and
  // stored data that did not come back whole or a file that goes on differs. Data the job
  // stopped feeding is no damage.
  const bool damaged = !feed_.cut_short() &&
                       ((compressed_ && gz.failed()) || delivered_ != recorded_size_);
  if (compressed_) gz.close();
  if (found == outcome::same && (damaged || target.check_end() != 0)) found = outcome::differs;
  target.finish();
  target.close();
  // Its memory goes on the thread that took it.
  target_.reset();
  return found;
}

verify_ahead::verify_ahead(unsigned workers)
    : window_(workers, files_per_thread, batch_files, max_bytes) {}

std::shared_ptr<pending_verify> verify_ahead::start(const restore_place& place,
                                                   uint64_t recorded_size, bool compressed,
                                                   const blowfish* cipher,
                                                   const report_fn& report) {
  auto pending = std::make_shared<pending_verify>(place, recorded_size, compressed, cipher);
  window_.start(pending, report);
  return pending;
}

}  // namespace qr::engine
