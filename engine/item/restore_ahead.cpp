#include "engine/item/restore_ahead.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/item/body_buffer.h"
#include "engine/item/folder_cache.h"
#include "engine/item/worker_pool.h"
#include "engine/item/worker_streams.h"

namespace qr::engine {

pending_restore::pending_restore(restore_place place, const file_info& info,
                                 bool compressed, std::vector<uint8_t> descriptor,
                                 int32_t* stop_immed, const blowfish* cipher)
    : place_(std::move(place)),
      info_(info),
      compressed_(compressed),
      stop_immed_(stop_immed),
      cipher_(cipher),
      descriptor_(std::move(descriptor)) {}

bool pending_restore::stop_now() const {
  return stop_immed_ != nullptr && std::atomic_ref<int32_t>(*stop_immed_).load() != 0;
}

fs::result pending_restore::open_folder(folder_cache* folders) {
  // Opening starts the target afresh: the descriptor goes to it after.
  const fs::result opened = target_.open_folder(&info_, place_, folders);
  target_.set_descriptor(std::move(descriptor_));
  return opened;
}

void pending_restore::write_back(byte_stream& stored, uint8_t* buffer,
                                 const std::function<void(size_t)>& counted,
                                 const std::function<bool()>& set_damaged) {
  outcome_.created = target_.create();
  if (outcome_.created != fs::ok) return;
  gzip_stream& gz = thread_body_streams().gz;
  byte_stream* reader = &stored;
  if (compressed_) {
    gz.open(&stored, "r");
    reader = &gz;
  }
  while (!stop_now()) {
    const size_t n = reader->read(buffer, body_chunk);
    if (n == 0) break;
    outcome_.delivered += n;
    if (counted) counted(n);
    const int answer = target_.write(buffer, n);
    if (answer <= 0) {
      outcome_.write_failed = true;
      outcome_.write_answer = answer;
      break;
    }
  }
  const bool stopped = stop_now();
  outcome_.damaged = !stopped && ((compressed_ && gz.failed()) ||
                                  outcome_.delivered != recorded_size() ||
                                  (!compressed_ && set_damaged && set_damaged()));
  if (compressed_) gz.close();
  // A stop in the middle of the file leaves the target as it was: the partial copy goes.
  if (stopped && outcome_.delivered != recorded_size()) {
    outcome_.stopped = true;
    target_.abandon();
    target_.finish();
    return;
  }
  if (outcome_.damaged || outcome_.write_failed) target_.abandon();
  outcome_.finished = target_.finish();
  outcome_.unstamped = target_.unstamped();
  target_.close();
}

void pending_restore::run() {
  {
    fed_stream& stored = thread_body_streams().stored;
    stored.read_from(feed_, cipher_);
    body_buffer buffer;
    write_back(stored, buffer.data(), {}, [this] { return feed_.set_damaged(); });
  }
  // The job thread may free this the moment it is finished.
  feed_.finish();
}

restore_ahead::restore_ahead(unsigned workers) : window_(workers, files_per_thread, batch_files, max_bytes, window_folders) {}

unsigned restore_ahead::threads_for(unsigned workers) {
  return workers > 0 ? workers : unsigned(std::min<size_t>(default_workers, pool_threads(0)));
}

restore_ahead::report_fn restore_ahead::forgetting(const report_fn& report) {
  return [this, &report](pending_restore& written) {
    targets_.erase(written.place().path.view());
    report(written);
  };
}

void restore_ahead::start(std::shared_ptr<pending_restore> pending, const report_fn& report) {
  // One file out per target: a later one waits for the earlier to land, so the last in the
  // set is the one left in place, and the target's entry names the path of the file out.
  if (writing(pending->place().path)) settle(true, report);
  const std::u16string_view target = pending->place().path.view();
  window_.start(std::move(pending), forgetting(report));
  targets_.insert(target);
}

void restore_ahead::settle(bool all, const report_fn& report) { window_.settle(all, forgetting(report)); }

bool restore_ahead::writing(const unistr& path) const { return targets_.contains(path.view()); }

}  // namespace qr::engine
