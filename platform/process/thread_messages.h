#pragma once
// Per-thread message queues. The engine's threads serve "window messages" while they wait;
// there are no windows here, so each thread owns a plain queue that other threads post to,
// and a handler that the queue's thread runs for each message it dispatches.
//
// A thread gets its queue the first time it calls any function below (as a thread gets a
// message queue on its first message call on Windows); posting to a thread
// without a queue fails. The queue disappears when its thread ends.

#include <chrono>
#include <cstdint>
#include <functional>

namespace qr::proc {

struct thread_message {
  uint32_t id = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
};

// Ends a message loop; a pump takes it from the queue and stops.
inline constexpr uint32_t quit_message = 0x0012;
// First identifier free for a program's own messages.
inline constexpr uint32_t user_message = 0x0400;

using message_handler = std::function<void(const thread_message&)>;

// The calling thread's id (never 0), creating its queue.
uint32_t current_thread_id();

// Appends a message to another thread's queue; false when that thread has no queue.
bool post_thread_message(uint32_t thread_id, const thread_message& message);

// Takes the next message of the calling thread's queue without waiting; false when empty.
bool peek_message(thread_message& message);

// Waits up to `timeout` for a message of the calling thread; false on time-out.
bool wait_message(thread_message& message, std::chrono::milliseconds timeout);

// Sets the calling thread's handler; dispatch_message calls it. An empty handler drops messages.
void set_message_handler(message_handler handler);

// Runs the calling thread's handler for one message.
void dispatch_message(const thread_message& message);

}  // namespace qr::proc
