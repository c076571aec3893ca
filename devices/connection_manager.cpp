#include "devices/connection_manager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "devices/channel_buffer.h"
#include "devices/connection_table.h"
#include "platform/sync/event.h"
#include "platform/sync/file_mapping.h"
#include "platform/sync/mutex.h"
#include "platform/sync/process_state.h"
#include "platform/sync/wait.h"

namespace qr {
namespace {

constexpr int max_channels = 16;
constexpr uint32_t table_lock_ms = 10000;
// A waiting side looks at its slot at least this often. Every waiting process resets the one
// completion event before it sleeps, so a completion meant for us can be reset by another
// waiter before we sleep; looking again soon keeps us from missing our partner.
constexpr uint32_t partner_check_ms = 1000;

bool taken(uint32_t result) {
  return result == sync::wait_object_0 || result == sync::wait_abandoned_0;
}

struct channel_record {
  bool in_use = false;
  std::string channel;
  int slot = -1;
  int side = 0;  // 0: side A, 1: side B
  channel_buffer receiving;
  channel_buffer sending;

  void clear() {
    receiving.close();
    sending.close();
    in_use = false;
    channel.clear();
    slot = -1;
    side = 0;
  }
};

struct manager {
  std::mutex open_lock;  // opening the manager, once per process
  std::atomic<bool> open{false};
  sync::mutex table_mutex;
  sync::file_mapping table;
  sync::event completion;
  // Changed only under the table mutex, which also keeps this process's threads apart.
  channel_record records[max_channels];
};

// Destroyed at exit, so that the last process to leave takes the table's objects away.
manager& state() {
  static manager m;
  return m;
}

connection_slot* slots() { return static_cast<connection_slot*>(state().table.data()); }

class table_lock {
 public:
  table_lock() { take(); }
  ~table_lock() { release(); }
  bool take() {
    if (!held_) held_ = taken(sync::wait_one(state().table_mutex, table_lock_ms));
    return held_;
  }
  void release() {
    if (held_) state().table_mutex.release();
    held_ = false;
  }
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

channel_record* record_of(int handle) {
  if (!state().open.load() || handle < 1 || handle > max_channels) return nullptr;
  channel_record& record = state().records[handle - 1];
  return record.in_use ? &record : nullptr;
}

std::string field_text(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

bool names_match(const std::string& a, const std::string& b) {
  return a == "*" || b == "*" || a == b;
}

// The side's process id, after marking a side whose process has ended as gone.
int32_t live_id(connection_side& side) {
  if (side.process_id != side_unused && side.process_id != side_gone &&
      !sync::process_running(side.process_id)) {
    side.process_id = side_gone;
  }
  return side.process_id;
}

bool side_free(connection_side& side) { return live_id(side) == side_unused; }

bool side_matches(connection_side& side, const connect_name& me) {
  const int32_t id = live_id(side);
  return id != side_unused && id != side_gone &&
         names_match(field_text(side.own_name, side_name_size), me.peer) &&
         names_match(me.own, field_text(side.peer_name, side_name_size));
}

void fill_text(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

void take_side(connection_side& side, const connect_name& me) {
  side.process_id = sync::current_process_id();
  fill_text(side.own_name, side_name_size, me.own);
  fill_text(side.peer_name, side_name_size, me.peer);
}

// A slot for a new channel: a free one, or one whose every side's process has ended (their
// owners were killed before they could leave it).
bool slot_reusable(connection_slot& slot) {
  if (slot.state == slot_free) return true;
  return live_id(slot.a) <= 0 && live_id(slot.b) <= 0;
}

// Leaves the record's channel; the caller holds the table lock.
void leave(channel_record& record) {
  connection_slot& slot = slots()[record.slot];
  slot.state = slot.state == slot_connected ? slot_waiting : slot_free;
  if (slot.state == slot_free) {
    std::memset(&slot, 0, sizeof slot);
  } else {
    (record.side == 0 ? slot.a : slot.b).process_id = side_gone;
  }
  record.clear();
}

// Pairs the record with a waiting side of its channel; false when none fits.
bool join_waiting_side(channel_record& record, const connect_name& me) {
  connection_slot* table = slots();
  for (int i = 0; i < connection_slots; ++i) {
    connection_slot& slot = table[i];
    if (slot.state == slot_free || field_text(slot.channel, channel_name_size) != me.channel) {
      continue;
    }
    if (slot.a.process_id != side_unused && side_matches(slot.a, me) && side_free(slot.b)) {
      take_side(slot.b, me);
      record.side = 1;
    } else if (slot.b.process_id != side_unused && side_matches(slot.b, me) && side_free(slot.a)) {
      take_side(slot.a, me);
      record.side = 0;
    } else {
      continue;
    }
    record.slot = i;
    return true;
  }
  return false;
}

bool start_new_slot(channel_record& record, const connect_name& me) {
  connection_slot* table = slots();
  for (int i = 0; i < connection_slots; ++i) {
    if (!slot_reusable(table[i])) continue;
    std::memset(&table[i], 0, sizeof table[i]);
    take_side(table[i].a, me);
    fill_text(table[i].channel, channel_name_size, me.channel);
    record.slot = i;
    record.side = 0;
    return true;
  }
  return false;
}

// Waits (releasing the table lock meanwhile) until side B joins; false after wait_seconds.
bool await_partner(channel_record& record, table_lock& lock, int wait_seconds) {
  manager& m = state();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    m.completion.reset();
    lock.release();
    sync::wait_one(m.completion, uint32_t(std::clamp<int64_t>(left.count(), 0, partner_check_ms)));
    if (!lock.take()) return false;
    if (slots()[record.slot].state == slot_connected) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

}  // namespace

int connection_manager_open() {
  manager& m = state();
  std::lock_guard<std::mutex> guard(m.open_lock);
  if (m.open.load()) return 0;
  const sync::status made = m.table_mutex.create(connection_table_mutex, false);
  if (!sync::succeeded(made)) return 1;
  if (!taken(sync::wait_one(m.table_mutex, table_lock_ms))) {
    m.table_mutex.close();
    return 1;
  }
  const sync::status mapped = m.table.create(connection_table_mapping, connection_table_size);
  const bool complete = sync::succeeded(mapped) && m.table.size() >= connection_table_size &&
                        sync::succeeded(m.completion.create(connection_complete_event,
                                                            sync::reset_mode::manual, false));
  // Only a table made just now starts empty. Having made the mutex says nothing: another
  // process that opened it a moment later may have taken it first and already be waiting in
  // the table for its partner.
  if (complete && mapped == sync::status::ok) std::memset(m.table.data(), 0, connection_table_size);
  m.table_mutex.release();
  if (!complete) {
    m.table.close();
    m.completion.close();
    m.table_mutex.close();
    return 1;
  }
  m.open.store(true);
  return 0;
}

int connection_connect(const char* name, int wait_seconds) {
  if (!name || connection_manager_open() != 0) return -1;
  manager& m = state();
  table_lock lock;
  if (!lock.held()) return -1;
  const connect_name me = split_connect_name(name);
  channel_record* found = std::find_if(std::begin(m.records), std::end(m.records),
                                       [](const channel_record& r) { return !r.in_use; });
  if (found == std::end(m.records)) return -1;
  channel_record& record = *found;
  record.in_use = true;
  record.channel = me.channel;

  const bool joined = join_waiting_side(record, me);
  if (!joined && !start_new_slot(record, me)) {
    record.clear();
    return -1;
  }
  const char receive_letter = record.side == 0 ? 'a' : 'b';
  const char send_letter = record.side == 0 ? 'b' : 'a';
  if (!record.receiving.open(channel_buffer_prefix(me.channel, record.slot, receive_letter)) ||
      !record.sending.open(channel_buffer_prefix(me.channel, record.slot, send_letter))) {
    connection_slot& slot = slots()[record.slot];
    (record.side == 0 ? slot.a : slot.b).process_id = side_unused;
    record.clear();
    return -1;
  }
  const int handle = int(found - std::begin(m.records)) + 1;
  connection_slot& slot = slots()[record.slot];
  if (joined) {
    slot.state = slot_connected;
    m.completion.set();
    return handle;
  }
  slot.state = slot_waiting;
  if (await_partner(record, lock, std::max(wait_seconds, 0))) return handle;
  if (lock.held()) {
    leave(record);
  } else {
    record.clear();  // the table stayed locked by others: at least let go of our side's objects
  }
  return -1;
}

int channel_read(int handle, int wait_seconds, void* buffer, int length) {
  channel_record* record = record_of(handle);
  return record ? record->receiving.read(wait_seconds, buffer, length) : 0;
}

int channel_write(int handle, int wait_seconds, const void* data, int length) {
  channel_record* record = record_of(handle);
  return record ? record->sending.write(wait_seconds, data, length) : 0;
}

int connection_disconnect(int handle) {
  channel_record* record = record_of(handle);
  if (!record) return 0;
  table_lock lock;
  if (lock.held()) {
    leave(*record);
  } else {
    record->clear();
  }
  return 0;
}

}  // namespace qr
