#pragma once
// Internal: the shared memory behind one kernel object, and the rule that ties a named
// object's life to its holders.
//
// A named object is a file in the folder of its owner's objects (folder_handle.h), named by
// object_file_name(). Only the owner can make names there, so every file in it is the owner's
// and every process that changes one runs as the owner.
//
// Every process that holds an object writably keeps an exclusive lock on one byte of its own
// among the holder bytes [0, holder_slots) of the file, through an open file description of
// its own; the kernel drops that lock when the process ends, however it ends. A lock of that
// kind needs write access, so only the owner's processes can take one: another user the
// owner lets read the object can lock nothing that counts. Whoever finds no such lock finds
// no object: a create then makes a new file (under a passing name, renamed over the old one
// once it is complete), an open removes the leftover and reports the name unknown. Making,
// joining, leaving and removing happen under the folder's gate, so two of them never cross.
// One process maps a named object once; all its handles to it share that mapping.
//
// An object the group may only read (group_access::read) is opened by the group read-only,
// relative to the folder's descriptor, with no lock at all: the reader maps it read-only and
// keeps its view while it holds it, but does not keep the object in existence. When its
// owner lets go of it, the name goes; the next create makes a new object.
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

#include "platform/sync/folder_handle.h"
#include "platform/sync/object_access.h"
#include "platform/sync/object_folder.h"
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
  // An unnamed object's memory (fd -1), or a named one's file `file` in `folder`.
  segment(int fd, void* base, size_t length, std::shared_ptr<object_folder> folder = {},
          std::string file = {}, bool writable = true);
  ~segment();
  segment(const segment&) = delete;
  segment& operator=(const segment&) = delete;

  shared_header* header() const { return static_cast<shared_header*>(base_); }
  template <class T>
  T* body() const {
    return reinterpret_cast<T*>(static_cast<unsigned char*>(base_) + body_offset);
  }
  unsigned char* data() const { return static_cast<unsigned char*>(base_) + data_offset; }

  // Threads of this process that hold the object's mutex. While any does, closing keeps the
  // memory mapped: the kernel marks the mutex abandoned through that mapping when the thread
  // ends.
  std::atomic<int> local_holds{0};

  // Wakes every waiter of the object after a change.
  void announce_change();

  // The segment of a new object, now under its name in `folder`.
  void named(std::shared_ptr<object_folder> folder, std::string file);
  // True in the process that made or opened the segment, false in a forked child.
  bool ours() const;
  // False for a segment opened read-only (mapped without write access).
  bool writable() const { return writable_; }
  // False once a named object's file has lost its name: its owner let go of it (a reader keeps
  // only its view; a new open finds the owner's next object).
  bool named() const;

 private:
  int owner_pid_;
  int fd_;
  void* base_;
  size_t length_;
  std::shared_ptr<object_folder> folder_;
  std::string file_;
  bool writable_;
};

struct segment_request {
  segment_request(object_kind k, std::string_view n) : kind(k), name(n) {}
  object_kind kind;
  std::string_view name;  // empty: an unnamed object
  bool create = true;     // false: open an existing object only
  bool read_only = false;  // open an existing object without write access (create false)
  // Whose object: a create always makes the caller's own.
  object_home home = object_home::own;
  // Who besides the creator may reach a new object (object_access.h).
  group_access access = group_access::none;
  size_t data_size = 0;   // bytes after data_offset (mappings only)
  // Fills in a new (zeroed) segment's body; the header is done already.
  std::function<void(segment&)> initialise;
};

// Creates or opens the object. Success gives status::ok (made new) or already_exists.
status open_segment(const segment_request& request, std::shared_ptr<segment>& out);

// Opens the existing named object of that kind and home; an empty name finds nothing.
status open_existing(object_kind kind, std::string_view name, object_home home,
                     std::shared_ptr<segment>& out);

// Under the writable folder's gate: removes the object file `file` when no process holds it
// any more (its holders were killed): true when it went.
bool remove_if_abandoned(object_folder& folder, const std::string& file);

// Stops holding the object file `file` of `folder` through the open description `fd` of this
// process, and takes the name away when no other holder is left: under the gate, as every
// change of the holders is made. The memory stays mapped.
void leave_description(int fd, object_folder& folder, const std::string& file);

}  // namespace qr::sync::detail
