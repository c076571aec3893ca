#include "engine/item/verify_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include "engine/item/body_buffer.h"
#include "engine/item/confined_folder.h"
#include "engine/item/disk_compare.h"
#include "engine/item/worker_streams.h"

namespace qr::engine {

pending_verify::pending_verify(const restore_place& place, uint64_t recorded_size, bool compressed,
                               const blowfish* cipher)
    : place_(place),
      recorded_size_(recorded_size),
      compressed_(compressed),
      cipher_(cipher),
      feed_(verify_ahead::chunks_per_file) {}

pending_verify::~pending_verify() {
  // A file prepared whose compare never ran.
  if (fd_ >= 0) ::close(fd_);
}

void pending_verify::open_folder(folder_cache& folders) {
  // Left closed when it fails: a symbolic link, or a step of the path that is one, counts as
  // no file.
  folder_.open(place_, false, &folders);
}

void pending_verify::prepare() {
  if (prepared_) return;
  prepared_ = true;
  if (!folder_.is_open()) return;
  fd_ = folder_.open_regular_leaf(other_kind_);
  // The disk reads the file while its stored data is still coming.
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_WILLNEED);
}

void pending_verify::run() {
  prepare();
  result_ = compare_with_disk();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // The job thread may free this the moment it is finished.
  feed_.finish();
}

pending_verify::outcome pending_verify::compare_with_disk() {
  outcome found = fd_ >= 0 ? outcome::same : other_kind_ ? outcome::differs : outcome::missing;
  disk_compare disk(fd_);
  auto compare = [&](const uint8_t* data, size_t n) {
    delivered_ += n;
    if (found == outcome::same && !disk.same(data, n)) found = outcome::differs;
  };
  body_streams& streams = thread_body_streams();
  streams.stored.read_from(feed_, cipher_);
  gzip_stream& gz = streams.gz;
  // The body is read to its end past a difference too: the job counts every byte of it.
  if (compressed_) {
    gz.open(&streams.stored, "r");
    body_buffer buffer;
    for (size_t n; (n = gz.read(buffer.data(), body_chunk)) > 0;) compare(buffer.data(), n);
  } else {
    // Stored data is compared where its chunk holds it.
    const uint8_t* data;
    for (size_t n; streams.stored.next_span(data, n);) compare(data, n);
  }
  // The same answers as a compare on the job thread: a file that is not there is missing, and
  // stored data that did not come back whole or a file that goes on differs. Data the job
  // stopped feeding is no damage.
  // A body stored as it is carries no check of its own: damage met in the set where it was
  // read is its damage.
  damaged_ = !feed_.cut_short() && ((compressed_ && gz.failed()) || delivered_ != recorded_size_ ||
                                    (!compressed_ && feed_.set_damaged()));
  if (compressed_) gz.close();
  if (found == outcome::same && (damaged_ || !disk.at_end())) found = outcome::differs;
  return found;
}

verify_ahead::verify_ahead(unsigned workers)
    : window_(workers, files_per_thread, batch_files, max_bytes, window_folders) {}

std::shared_ptr<pending_verify> verify_ahead::start(const restore_place& place,
                                                   uint64_t recorded_size, bool compressed,
                                                   const blowfish* cipher,
                                                   const report_fn& report) {
  auto pending = std::make_shared<pending_verify>(place, recorded_size, compressed, cipher);
  pending->open_folder(folders_);
  window_.start(pending, report);
  return pending;
}

}  // namespace qr::engine
