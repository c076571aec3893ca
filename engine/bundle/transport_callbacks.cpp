/*
 * Turns function pointers into small integer ids and back, so that a transport record can carry
 * callbacks as plain 32-bit numbers. Registration erases the pointer's type and appends it to one
 * table under its lock; a call looks up the id in its slot, restores the type and runs the
 * function once the lock is released. Entries are never removed or moved, so an id stays good for
 * the rest of the process. The two message functions format their text first and then go through
 * the same lookup.
 */
#include "engine/bundle/transport_callbacks.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace qr::bundle {
namespace {

using erased_fn = void (*)();

struct callback_table {
  std::mutex lock;
  // An id is the index plus one: entries[0] answers to id 1, which leaves 0 free for an empty
  // slot.
  erased_fn entries[max_transport_callbacks] = {};
  uint32_t used = 0;
};

callback_table& table() {
  // Built on first use, so a registration made during another file's static initialisation still
  // finds a constructed table.
  static callback_table t;
  return t;
}

std::atomic<bool> messages_enabled{true};

uint32_t register_erased(erased_fn fn) {
  if (fn == nullptr) return 0;
  callback_table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  // The search comes before the full check, so a known function still gets its id when the table
  // is full.
  for (uint32_t i = 0; i < t.used; ++i)
    if (t.entries[i] == fn) return i + 1;
  if (t.used == max_transport_callbacks) return 0;
  t.entries[t.used++] = fn;
  return t.used;
}

// F must be the type the function was registered with: the table keeps no type, and calling
// through a different one is undefined.
template <class F>
F lookup(uint32_t id) {
  callback_table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  // Id 0 is refused before the subtraction, which would wrap to a huge index. The lock ends with
  // this return, so a callback may itself register or call without deadlocking on the mutex.
  return id == 0 || id > t.used ? nullptr : reinterpret_cast<F>(t.entries[id - 1]);
}

template <class F>
uint32_t register_typed(F fn) {
  return register_erased(reinterpret_cast<erased_fn>(fn));
}

std::string bounded_format(const char* format, va_list args) {
  // Every item sends a message: most fit the stack, and only a long one (a long path) takes
  // the heap, formatted a second time from a copy of the arguments.
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  char small[512];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  // A negative length is a formatting error and leaves the text empty.
  if (length >= 0) {
    const size_t kept = std::min(size_t(length), max_message);
    // The length excludes the NUL: 511 bytes fit the stack buffer, 512 do not.
    if (size_t(length) < sizeof small) {
      text.assign(small, kept);
    } else {
      // One byte more than is kept, for the NUL vsnprintf writes; the last resize drops it.
      text.resize(kept + 1);
      std::vsnprintf(text.data(), text.size(), format, again);
      text.resize(kept);
    }
  }
  va_end(again);
  return text;
}

}  // namespace

const char* op_word(int32_t op) {
  switch (op) {
    case op_backup: return "Backup: ";
    case op_import: return "Import: ";
    case op_restore: return "Restore: ";
    case op_verify: return "Verify: ";
    default: return "";
  }
}

// Overload resolution picks the entry by signature, and ids made from an item_fn serve begin_item,
// end_item and sequence alike.
uint32_t register_callback(nested_fn fn) { return register_typed(fn); }
uint32_t register_callback(item_fn fn) { return register_typed(fn); }
uint32_t register_callback(write_fn fn) { return register_typed(fn); }
uint32_t register_callback(offset_fn fn) { return register_typed(fn); }
uint32_t register_callback(notify_fn fn) { return register_typed(fn); }
uint32_t register_callback(read_fn fn) { return register_typed(fn); }
uint32_t register_callback(message_fn fn) { return register_typed(fn); }
uint32_t register_callback(index_fn fn) { return register_typed(fn); }
uint32_t register_callback(probe_fn fn) { return register_typed(fn); }

void call_nested_backup(BUNDLE_TRANSPORT_S& t, const char* item) {
  if (auto fn = lookup<nested_fn>(t.nested_backup)) fn(&t, item);
}
void call_nested_restore(BUNDLE_TRANSPORT_S& t, const char* item) {
  if (auto fn = lookup<nested_fn>(t.nested_restore)) fn(&t, item);
}
// A 0 may come from the function or from an empty slot; the caller cannot tell them apart.
int call_begin_item(BUNDLE_TRANSPORT_S& t) {
  auto fn = lookup<item_fn>(t.begin_item);
  return fn ? fn(&t) : 0;
}
int call_write_data(BUNDLE_TRANSPORT_S& t, const void* data, int length) {
  auto fn = lookup<write_fn>(t.write_data);
  return fn ? fn(&t, data, length) : 0;
}
int call_end_item(BUNDLE_TRANSPORT_S& t) {
  auto fn = lookup<item_fn>(t.end_item);
  return fn ? fn(&t) : 0;
}
int call_sequence(BUNDLE_TRANSPORT_S& t) {
  auto fn = lookup<item_fn>(t.sequence);
  return fn ? fn(&t) : 0;
}
int64_t call_data_offset(BUNDLE_TRANSPORT_S& t) {
  auto fn = lookup<offset_fn>(t.data_offset);
  return fn ? fn(&t) : 0;
}
void call_item_opened(BUNDLE_TRANSPORT_S& t) {
  if (auto fn = lookup<notify_fn>(t.item_opened)) fn(&t);
}
int call_read_block(BUNDLE_TRANSPORT_S& t, void* buffer, int length) {
  auto fn = lookup<read_fn>(t.read_block);
  return fn ? fn(&t, buffer, length) : 0;
}
void call_item_closed(BUNDLE_TRANSPORT_S& t) {
  if (auto fn = lookup<notify_fn>(t.item_closed)) fn(&t);
}
void call_message(BUNDLE_TRANSPORT_S& t, int level, const char* text) {
  if (auto fn = lookup<message_fn>(t.message)) fn(level, &t, text);
}
void call_index_line(BUNDLE_TRANSPORT_S& t, const char* line, const char* extra) {
  if (auto fn = lookup<index_fn>(t.index_line)) fn(&t, line, extra);
}
int call_size_probe(BUNDLE_TRANSPORT_S& t, const char* format, const char* path) {
  auto fn = lookup<probe_fn>(t.size_probe);
  return fn ? fn(&t, format, path) : 0;
}

void set_transport_messages_enabled(bool enabled) { messages_enabled = enabled; }

void transport_message_level(int level, BUNDLE_TRANSPORT_S& t, const char* format, ...) {
  // Tested before formatting, so a silent job pays nothing for its messages. A nonzero id that is
  // not registered passes here and is dropped by the lookup.
  if (!messages_enabled || t.message == 0) return;
  va_list args;
  va_start(args, format);
  const std::string text = bounded_format(format, args);
  va_end(args);
  call_message(t, level, text.c_str());
}

void transport_message(BUNDLE_TRANSPORT_S& t, const char* format, ...) {
  if (!messages_enabled || t.message == 0) return;
  va_list args;
  va_start(args, format);
  // The word is added after the cut, so it takes no room from the message.
  const std::string text = op_word(t.op) + bounded_format(format, args);
  va_end(args);
  call_message(t, message_progress, text.c_str());
}

}  // namespace qr::bundle
