#pragma once
// Internal: the shared memory behind one kernel object, and the rule that ties a named
// object's life to its holders.
//
// A named object is the POSIX shared-memory segment of its segment_name(). Every process
// that holds the object keeps a shared (read) lock on byte 0 of the segment through an open
// file description of its own; the kernel drops that lock when the process ends, however it
// ends. Whoever finds no lock on byte 0 finds no object: a create then starts the segment
// afresh (zero-filled), an open removes the leftover file and reports the name unknown.
// Creating, opening and closing take an exclusive lock on byte 1 (the gate) for the few
// steps that test and change the holders, so two of them never cross. One process maps a
// named object once; all its handles to it share that mapping.
//
// An object the group may only read (group_access::read) is opened by the group read-only:
// such a holder takes its shared lock on byte 0 without the gate (it cannot take the
// exclusive lock), tells a leftover by finding no other holder's lock there, and maps the
// segment read-only. A read lock on the gate is therefore never one of ours: an owner that
// finds one made the object anew rather than wait on a reader that may hold it for ever.
//
// A child made by fork() shares its parent's open file descriptions, and with them the
// parent's locks. It therefore never uses or releases a segment it inherited: its own opens
// make segments of its own, and dropping an inherited one only unmaps it.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sync/object_access.h"
#include "platform/sync/status.h"

namespace qr::sync::detail {

enum class object_kind : uint32_t { event = 1, semaphore = 2, mutex = 3, mapping = 4 };

inline constexpr uint32_t header_magic = 0x4F535251;  // "QRSO"
// The kind-specific state starts here; a mapping's data starts on the next page.
inline constexpr size_t body_offset = 64;
inline constexpr size_t data_offset = 4096;

struct shared_header {
  uint32_t magic;
  object_kind kind;
  // Bumped after every change that may let a waiter through; waiters sleep on it.
  std::atomic<uint32_t> sequence;
};

struct event_body {
  std::atomic<uint32_t> signaled;
  uint32_t manual_reset;
  // Bumped by every set of a manual-reset event: a waiter that sees it move was blocked when
  // the event was set, and is released even if a reset came first.
  std::atomic<uint32_t> generation;
};

struct semaphore_body {
  std::atomic<int32_t> count;
  int32_t maximum;
};

struct mutex_body {
  pthread_mutex_t hold;  // process-shared, robust, recursive
};

struct mapping_body {
  uint64_t size;
};

static_assert(sizeof(shared_header) <= body_offset);

class segment {
 public:
  segment(int fd, void* base, size_t length, std::string name, bool writable = true);
  ~segment();
  segment(const segment&) = delete;
  segment& operator=(const segment&) = delete;

  shared_header* header() const { return static_cast<shared_header*>(base_); }
  template <class T>
  T* body() const {
    return reinterpret_cast<T*>(static_cast<unsigned char*>(base_) + body_offset);
  }
  unsigned char* data() const { return static_cast<unsigned char*>(base_) + data_offset; }
  const std::string& name() const { return name_; }

  // Threads of this process that hold the object's mutex. While any does, closing keeps the
  // memory mapped: the kernel marks the mutex abandoned through that mapping when the thread
  // ends.
  std::atomic<int> local_holds{0};

  // Wakes every waiter of the object after a change.
  void announce_change();

  // True in the process that made or opened the segment, false in a forked child.
  bool ours() const;
  // False for a segment opened read-only (mapped without write access).
  bool writable() const { return writable_; }

 private:
  int owner_pid_;
  int fd_;
  void* base_;
  size_t length_;
  std::string name_;
  bool writable_;
};

struct segment_request {
  segment_request(object_kind k, std::string_view n) : kind(k), name(n) {}
  object_kind kind;
  std::string_view name;  // empty: an unnamed object
  bool create = true;     // false: open an existing object only
  bool read_only = false;  // open an existing object without write access (create false)
  // Who besides the creator may reach a new object; an existing one that lets the group
  // further in, or that another user made, is not the creator's (object_access.h).
  group_access access = group_access::read_write;
  size_t data_size = 0;   // bytes after data_offset (mappings only)
  // Fills in a new (zeroed) segment's body; the header is done already.
  std::function<void(segment&)> initialise;
};

// Creates or opens the object. Success gives status::ok (made new) or already_exists.
status open_segment(const segment_request& request, std::shared_ptr<segment>& out);

// Opens the existing named object of that kind; an empty name finds nothing.
status open_existing(object_kind kind, std::string_view name, std::shared_ptr<segment>& out);

// Removes the segment of that name ("/qr-...") when it is one of ours that no process holds
// any more (its holders were killed): true when it went. One held, one whose gate another
// process holds, and files that are not our segments are left alone.
bool remove_if_abandoned(const std::string& segment_name);

// Stops holding the segment named `segment_name` ("/qr-...") through the open description
// `fd` of this process, and takes the name away when no other holder is left: under the gate,
// as every change of the holders is made. The memory stays mapped.
void leave_description(int fd, const std::string& segment_name);

}  // namespace qr::sync::detail
