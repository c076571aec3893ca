#include "selection/selection_state.h"

#include <pthread.h>

#include <atomic>
#include <new>
#include <utility>

#include "platform/xbase/codes.h"
#include "selection/selection_codes.h"

namespace qr::selection {

selection_state& state() {
  static selection_state s;
  return s;
}

namespace {
std::atomic<uint64_t> generation{1};
}  // namespace

uint64_t table_generation() { return generation.load(); }
void new_table_generation() { ++generation; }

uint32_t next_row(enumeration& e, tree_row& row) {
  tree_table& t = state().tree(e.table);
  for (uint32_t recno = e.next(); recno != 0; recno = e.next())
    if (t.read(recno, row) == xbase::code::success) return recno;
  return 0;
}

std::unique_lock<std::recursive_mutex> export_lock() {
  std::unique_lock<std::recursive_mutex> lock(state().mutex);
  state().batch.end();
  return lock;
}

std::unique_lock<std::recursive_mutex> insert_lock() {
  return std::unique_lock<std::recursive_mutex>(state().mutex);
}

namespace {
// The wake-up a forked child takes in place of the parent's: made before the fork.
std::condition_variable_any* spare_wake = nullptr;
}  // namespace

// The parent's held lock and its unwritten rows belong to the parent alone: they are written
// out before the process forks, so that the child inherits neither.
void prepare_for_fork() {
  state().mutex.lock();
  state().batch.end();
  spare_wake = new std::condition_variable_any();
}

void parent_after_fork() {
  delete std::exchange(spare_wake, nullptr);
  state().mutex.unlock();
}

// A child process has no helper thread, and must not inherit the library's lock held by one.
void forget_helper_after_fork() {
  insert_batch& b = state().batch;
  if (b.helper_) (void)b.helper_.release();  // the thread does not exist in the child
  // The lock was taken by the parent's thread, which the child's thread is not: a fresh one.
  new (&state().mutex) std::recursive_mutex();
  // So was the wake-up's inner lock, which the helper holds for a moment each time it wakes:
  // the old one is left behind, as the thread that would release it does not exist here.
  (void)b.wake_.release();
  b.wake_.reset(std::exchange(spare_wake, nullptr));
}

insert_batch::~insert_batch() {
  {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    end();
    stopping_ = true;
  }
  wake_->notify_all();
  if (helper_ && helper_->joinable()) helper_->join();
}

void insert_batch::hold(tree_table& t) {
  const auto now = std::chrono::steady_clock::now();
  if (table_ != &t) {
    end();
    if (t.data().locked() || t.data().lock_all() != xbase::code::success) return;
    table_ = &t;
    ++serial_;
    since_ = now;
    start_helper();
    wake_->notify_all();
  }
  last_ = now;
}

void insert_batch::end() {
  if (table_ == nullptr) return;
  table_->data().unlock();
  table_ = nullptr;
}

void insert_batch::start_helper() {
  if (helper_) return;
  static std::once_flag registered;
  std::call_once(registered, [] {
    ::pthread_atfork(prepare_for_fork, parent_after_fork, forget_helper_after_fork);
  });
  helper_ = std::make_unique<std::thread>([this] { run(); });
}

void insert_batch::run() {
  std::unique_lock<std::recursive_mutex> lock(state().mutex);
  while (!stopping_) {
    if (table_ == nullptr) {
      wake_->wait(lock);
      continue;
    }
    wake_->wait_for(lock, idle / 2);
    const auto now = std::chrono::steady_clock::now();
    if (table_ != nullptr && (now - last_ >= idle || now - since_ >= longest)) end();
  }
}

write_lock::write_lock(tree_table& t) : t_(t) {
  if (t.data().locked()) {
    ok_ = true;
  } else {
    ok_ = t.data().lock_all() == xbase::code::success;
    took_ = ok_;
  }
}

int write_lock::release() {
  if (!took_) return ok_ ? code::success : code::unlock_failed;
  took_ = false;
  return t_.data().unlock() == xbase::code::success ? code::success : code::unlock_failed;
}

int update_rows(tree_table& t, const std::vector<uint32_t>& rows, column_values values) {
  write_lock lock(t);
  if (!lock.held()) return code::unlock_failed;
  int rc = xbase::code::success;
  for (uint32_t recno : rows) {
    if ((rc = t.go(recno)) != xbase::code::success) break;
    for (const auto& [c, v] : values)
      if ((rc = t.set(c, v)) != xbase::code::success) break;
    if (rc != xbase::code::success || (rc = t.data().flush()) != xbase::code::success) break;
  }
  const int released = lock.release();
  return rc != xbase::code::success ? int(code::unlock_failed) : released;
}

int update_row(tree_table& t, uint32_t recno, column_values values) {
  return update_rows(t, std::vector<uint32_t>{recno}, values);
}

}  // namespace qr::selection
