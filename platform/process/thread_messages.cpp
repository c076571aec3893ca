#include "platform/process/thread_messages.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace qr::proc {
namespace {

struct message_queue {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<thread_message> messages;
};

// The table of queues and its lock are never destroyed: a thread may still be giving up its
// queue while the process ends and runs its exit-time destructors.
struct queue_table {
  std::mutex lock;
  std::map<uint32_t, std::shared_ptr<message_queue>> queues;
};

queue_table& table() {
  static queue_table* const t = new queue_table;
  return *t;
}

// Registers the thread's queue on first use and removes it when the thread ends.
struct thread_queue {
  uint32_t id;
  std::shared_ptr<message_queue> queue = std::make_shared<message_queue>();
  message_handler handler;

  thread_queue() {
    static std::atomic<uint32_t> next_id{1};
    id = next_id++;
    queue_table& t = table();
    std::lock_guard guard(t.lock);
    t.queues[id] = queue;
  }
  ~thread_queue() {
    queue_table& t = table();
    std::lock_guard guard(t.lock);
    t.queues.erase(id);
  }
};

thread_queue& own_queue() {
  thread_local thread_queue instance;
  return instance;
}

}  // namespace

uint32_t current_thread_id() { return own_queue().id; }

bool post_thread_message(uint32_t thread_id, const thread_message& message) {
  std::shared_ptr<message_queue> queue;
  {
    queue_table& t = table();
    std::lock_guard guard(t.lock);
    auto found = t.queues.find(thread_id);
    if (found == t.queues.end()) return false;
    queue = found->second;
  }
  {
    std::lock_guard guard(queue->lock);
    queue->messages.push_back(message);
  }
  queue->arrived.notify_one();
  return true;
}

bool peek_message(thread_message& message) {
  return wait_message(message, std::chrono::milliseconds(0));
}

bool wait_message(thread_message& message, std::chrono::milliseconds timeout) {
  message_queue& queue = *own_queue().queue;
  std::unique_lock guard(queue.lock);
  if (!queue.arrived.wait_for(guard, timeout, [&] { return !queue.messages.empty(); }))
    return false;
  message = queue.messages.front();
  queue.messages.pop_front();
  return true;
}

void set_message_handler(message_handler handler) { own_queue().handler = std::move(handler); }

void dispatch_message(const thread_message& message) {
  if (own_queue().handler) own_queue().handler(message);
}

}  // namespace qr::proc
