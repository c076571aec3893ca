#include "catalog/version_writer.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <system_error>

#include "catalog/catalog_codes.h"
#include "catalog/table_definitions.h"
#include "platform/security/thread_identity.h"
#include "platform/xbase/codes.h"

namespace qr::catalog {
namespace {

}  // namespace

void version_row::set_rec_id(std::string_view key) {
  rec_id_length = uint8_t(std::min(key.size(), rec_id.size()));
  std::copy_n(key.begin(), rec_id_length, rec_id.begin());
}

int append_version_row(catalog_table& versions, const version_row& row) {
  xbase::table& vt = versions.data();
  if (vt.append_start() != xbase::code::success) return code::versions_append_start_failed;
  if (versions.set_text(versions::rec_id, row.key()) != xbase::code::success)
    return code::versions_key_failed;
  // Values too wide for their columns (an icon or attribute beyond ten characters) stay
  // blank; the row is still written.
  versions.set_integer(versions::icon, row.icon);
  versions.set_integer(versions::seq_no, row.seq);
  versions.set_integer(versions::attrib, row.attrib);
  versions.set_integer(versions::size, int64_t(row.size));
  if (versions.set_integer(versions::file_id, row.file_id) != xbase::code::success ||
      versions.set_integer(versions::file_type, row.file_type) != xbase::code::success ||
      versions.set_integer(versions::file_ind, row.file_ind) != xbase::code::success ||
      versions.set_integer(versions::version, 1) != xbase::code::success ||
      versions.set_integer(versions::nonsel_ind, row.nonselect) != xbase::code::success ||
      versions.set_integer(versions::time, row.time) != xbase::code::success ||
      versions.set_integer(versions::offset, row.offset) != xbase::code::success ||
      versions.set_integer(versions::chk_id_ind, 0) != xbase::code::success ||
      versions.set_integer(versions::compl_ind, 0) != xbase::code::success ||
      versions.set_integer(versions::prv_fileid, row.parent) != xbase::code::success ||
      versions.set_integer(versions::common_ind, 0) != xbase::code::success ||
      versions.set_integer(versions::max_vers, 1) != xbase::code::success)
    return code::versions_append_start_failed;
  if (vt.append() != xbase::code::success) return code::versions_append_failed;
  return code::success;
}

version_writer::~version_writer() { stop_thread(); }

void version_writer::stop_thread() {
  if (!thread_.joinable()) return;
  wait();
  // A count moved without a row wakes the thread, which sees the stop before it looks for
  // the row.
  stop_.store(true, std::memory_order_release);
  queued_.fetch_add(1, std::memory_order_release);
  wake();
  thread_.join();
  stop_.store(false, std::memory_order_relaxed);
  queued_.store(0, std::memory_order_relaxed);
  appended_.store(0, std::memory_order_relaxed);
}

bool version_writer::same_identity() {
  const uint64_t epoch = sec::identity_epoch();
  if (epoch == checked_epoch_) return true;
  if (sec::current_identity() != thread_identity_) return false;
  checked_epoch_ = epoch;
  return true;
}

bool version_writer::started() {
  if (thread_.joinable() && same_identity()) return true;
  stop_thread();
  if (no_thread_) return false;
  try {
    if (!queue_) queue_ = std::make_unique<entry[]>(queue_size);
    thread_identity_ = sec::current_identity();
    checked_epoch_ = sec::identity_epoch();
    thread_ = std::thread([this] { run(); });
    return true;
  } catch (const std::exception&) {
    no_thread_ = true;
    return false;
  }
}

void version_writer::perform(const entry& e) {
  if (e.release) {
    released_ = versions_.data().unlock();
#ifdef __GLIBC__
    // This thread's allocations (the index's pages above all) come from a heap of its own,
    // which keeps what the index freed for this thread alone: handed back once a hold is
    // written, the process's peak stays where one thread doing all the work had it.
    malloc_trim(0);
#endif
    return;
  }
  int none = code::success;
  if (const int rc = append_version_row(versions_, e.row); rc != code::success)
    failure_.compare_exchange_strong(none, rc, std::memory_order_acq_rel);
}

uint32_t version_writer::sleep_while(const std::atomic<uint32_t>& value, uint32_t from) {
  std::unique_lock guard(sleep_lock_);
  sleepers_.fetch_add(1, std::memory_order_relaxed);
  // Paired with the fence in wake(): either this side sees the value moved, or that side sees
  // it asleep (or about to be, under the lock) and wakes it.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  uint32_t now;
  while ((now = value.load(std::memory_order_acquire)) == from) woken_.wait(guard);
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
  return now;
}

void version_writer::wake() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_relaxed) == 0) return;
  { std::lock_guard guard(sleep_lock_); }
  woken_.notify_all();
}

void version_writer::add(const version_row& row, bool release) {
  if (!started()) {
    perform({row, release});
    return;
  }
  const uint32_t queued = queued_.load(std::memory_order_relaxed);
  uint32_t appended = appended_.load(std::memory_order_acquire);
  if (queued - appended >= queue_size) {
    wake();
    while (queued - appended >= queue_size) appended = sleep_while(appended_, appended);
  }
  queue_[queued % queue_size] = {row, release};
  queued_.store(queued + 1, std::memory_order_release);
  if (release || (queued + 1) % wake_rows == 0) wake();
}

void version_writer::wait() {
  if (!thread_.joinable()) return;
  const uint32_t queued = queued_.load(std::memory_order_relaxed);
  uint32_t appended = appended_.load(std::memory_order_acquire);
  if (appended == queued) return;
  wake();
  while (appended != queued) appended = sleep_while(appended_, appended);
}

void version_writer::run() {
  uint32_t appended = 0;
  for (;;) {
    uint32_t queued = queued_.load(std::memory_order_acquire);
    if (queued == appended) queued = sleep_while(queued_, appended);
    if (stop_.load(std::memory_order_acquire)) return;
    for (; appended != queued; ++appended) {
      perform(queue_[appended % queue_size]);
      appended_.store(appended + 1, std::memory_order_release);
      wake();
    }
  }
}

}  // namespace qr::catalog
