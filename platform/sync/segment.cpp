#include "platform/sync/segment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "platform/sync/futex.h"
#include "platform/sync/object_access.h"
#include "platform/sync/object_name.h"

namespace qr::sync::detail {
namespace {

constexpr off_t holder_byte = 0;
constexpr off_t gate_byte = 1;
// A name removed and made again between our open and our gate lock sends us round again.
constexpr int max_attempts = 16;

// Recursive: a segment that fails half-way is dropped while the registry is locked.
std::recursive_mutex registry_mutex;
std::map<std::string, std::weak_ptr<segment>>& registry() {
  static auto* map = new std::map<std::string, std::weak_ptr<segment>>;
  return *map;
}

bool lock_byte(int fd, short type, off_t byte, bool wait) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

status from_errno(int e) {
  switch (e) {
    case ENOENT:
      return status::not_found;
    case EACCES:
    case EPERM:
      return status::access_denied;
    default:
      return status::failed;
  }
}

// Objects are open to their owner and, when one is set, to the service's group; anything
// granted to other users means the segment is not one of ours.
bool mode_acceptable(const struct stat& st) { return (st.st_mode & 0007) == 0; }

mode_t creation_mode(group_access access) {
  if (object_group() < 0 || access == group_access::none) return 0600;
  return access == group_access::read ? 0640 : 0660;
}

// An object the group may not write: only its creator's own segment is used.
bool restricted(const segment_request& request) {
  return request.create && request.access != group_access::read_write;
}

// Made by this user and letting nobody further in than asked. A process of the same user
// that shares no objects with a group (a tool beside the service) still uses the service's.
bool creators_own(const struct stat& st, group_access access) {
  const mode_t widest = access == group_access::read ? 0640 : 0600;
  return st.st_uid == geteuid() && (st.st_mode & 0777 & ~widest) == 0;
}

enum class gate { taken, held_by_reader, failed };

// The gate, once no other writer is in it. A read lock on it is no writer's (segment.h): it is
// reported rather than waited on, as its holder may keep it for good.
gate take_gate(int fd) {
  for (;;) {
    if (lock_byte(fd, F_WRLCK, gate_byte, false)) return gate::taken;
    if (errno != EAGAIN && errno != EACCES) return gate::failed;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = gate_byte;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return gate::failed;
    if (fl.l_type == F_RDLCK) return gate::held_by_reader;
    // A writer passes the gate in a few steps.
    if (fl.l_type == F_WRLCK) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Whether a holder other than this description keeps the segment.
bool held_by_another(int fd) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = holder_byte;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

size_t length_for(const segment_request& request) {
  return data_offset + (request.kind == object_kind::mapping ? request.data_size : 0);
}

void* map_length(int fd, size_t length, bool writable = true) {
  void* base = mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                    MAP_SHARED | (fd < 0 ? MAP_ANONYMOUS : 0), fd, 0);
  return base == MAP_FAILED ? nullptr : base;
}

// Whether the mapped segment is an object of the kind asked for, with its data inside it.
bool holds_kind(const void* base, size_t length, object_kind kind) {
  const shared_header* header = static_cast<const shared_header*>(base);
  const bool sized =
      header->kind != object_kind::mapping ||
      reinterpret_cast<const mapping_body*>(static_cast<const unsigned char*>(base) + body_offset)
              ->size <= length - data_offset;
  return header->magic == header_magic && header->kind == kind && sized;
}

void initialise(void* base, const segment_request& request, segment& seg) {
  new (base) shared_header{header_magic, request.kind, {0}};
  if (request.kind == object_kind::mapping) {
    new (seg.body<mapping_body>()) mapping_body{request.data_size};
  }
  if (request.initialise) request.initialise(seg);
}

status open_unnamed(const segment_request& request, std::shared_ptr<segment>& out) {
  const size_t length = length_for(request);
  void* base = map_length(-1, length);
  if (!base) return status::failed;
  out = std::make_shared<segment>(-1, base, length, std::string());
  initialise(base, request, *out);
  return status::ok;
}

// Under the gate, with no holder left: the segment starts again from zeroes.
status start_afresh(int fd, const struct stat& st, const segment_request& request,
                    std::shared_ptr<segment>& out, const std::string& name) {
  if (st.st_uid == geteuid()) {
    if (fchmod(fd, creation_mode(request.access)) != 0) return from_errno(errno);
    if (object_group() >= 0 && fchown(fd, uid_t(-1), gid_t(object_group())) != 0) {
      return from_errno(errno);
    }
  } else if (!mode_acceptable(st)) {
    return status::access_denied;
  }
  const size_t length = length_for(request);
  if (ftruncate(fd, 0) != 0 || ftruncate(fd, off_t(length)) != 0) return from_errno(errno);
  void* base = map_length(fd, length);
  if (!base) return status::failed;
  out = std::make_shared<segment>(fd, base, length, name);
  initialise(base, request, *out);
  return status::ok;
}

status join_existing(int fd, const struct stat& st, const segment_request& request,
                     std::shared_ptr<segment>& out, const std::string& name) {
  if (!mode_acceptable(st)) return status::access_denied;
  if (st.st_size < off_t(data_offset)) return status::wrong_type;
  const size_t length = size_t(st.st_size);
  void* base = map_length(fd, length);
  if (!base) return status::failed;
  if (!holds_kind(base, length, request.kind)) {
    munmap(base, length);
    return status::wrong_type;
  }
  out = std::make_shared<segment>(fd, base, length, name);
  return status::already_exists;
}

// The descriptor of a restricted object's segment, the creator's own: one that another user
// made, or that lets the group further in, is removed first (only root may remove another's
// in the shared folder), and so is one whose gate a reader holds. Opened without O_CREAT
// first: the system refuses root an O_CREAT open of another user's file in a sticky folder.
status open_own_descriptor(const segment_request& request, const std::string& name, int& fd) {
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0 && errno == ENOENT) {
      fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL,
                    creation_mode(request.access));
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) return from_errno(errno);
    }
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) != 0) {
      close(fd);
      return status::failed;
    }
    if (fd >= 0 && creators_own(st, request.access)) {
      const gate g = take_gate(fd);
      if (g == gate::taken) return status::ok;
      close(fd);
      if (g == gate::failed) return status::failed;
    } else if (fd >= 0) {
      close(fd);
    } else if (errno != EACCES) {
      return from_errno(errno);
    }
    if (shm_unlink(name.c_str()) != 0 && errno != ENOENT) return status::access_denied;
  }
  return status::failed;
}

// The group's read-only open of an existing object (segment.h).
status open_read_only(const segment_request& request, const std::string& name,
                      std::shared_ptr<segment>& out) {
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return from_errno(errno);
    struct stat st;
    status result = status::ok;
    if (fstat(fd, &st) != 0 || !lock_byte(fd, F_RDLCK, holder_byte, true)) {
      result = status::failed;
    } else if (!mode_acceptable(st)) {
      result = status::access_denied;
    } else if (!held_by_another(fd)) {
      result = status::not_found;  // a leftover, or one whose creator has not made it yet
    } else if (fstat(fd, &st) != 0) {
      result = status::failed;
    } else if (st.st_nlink == 0) {
      close(fd);
      continue;  // its last holder took the name away
    } else if (st.st_size < off_t(data_offset)) {
      result = status::wrong_type;
    }
    void* base = result == status::ok ? map_length(fd, size_t(st.st_size), false) : nullptr;
    if (result == status::ok && !base) result = status::failed;
    if (base && !holds_kind(base, size_t(st.st_size), request.kind)) {
      munmap(base, size_t(st.st_size));
      result = status::wrong_type;
    }
    if (result != status::ok) {
      close(fd);
      return result;
    }
    out = std::make_shared<segment>(fd, base, size_t(st.st_size), name, false);
    return status::ok;
  }
  return status::failed;
}

}  // namespace

void leave_description(int fd, const std::string& name) {
  // A reader only lets go; a writer that finds a reader in the gate leaves the name to the
  // next create, which makes the object anew.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || take_gate(fd) != gate::taken) return;
  lock_byte(fd, F_UNLCK, holder_byte, false);
  struct stat st;
  // The last holder takes the name away; a later create starts a new object.
  if (lock_byte(fd, F_WRLCK, holder_byte, false) && fstat(fd, &st) == 0 && st.st_nlink > 0) {
    shm_unlink(name.c_str());
  }
  lock_byte(fd, F_UNLCK, gate_byte, false);
}

segment::segment(int fd, void* base, size_t length, std::string name, bool writable)
    : owner_pid_(int(getpid())),
      fd_(fd),
      base_(base),
      length_(length),
      name_(std::move(name)),
      writable_(writable) {}

bool segment::ours() const { return owner_pid_ == int(getpid()); }

segment::~segment() {
  if (fd_ >= 0 && !ours()) {
    close(fd_);  // the parent still holds the description and its locks
  } else if (fd_ >= 0) {
    leave_description(fd_, name_);
    close(fd_);  // drops every lock of this description
    std::lock_guard<std::recursive_mutex> guard(registry_mutex);
    auto it = registry().find(name_);
    if (it != registry().end() && it->second.expired()) registry().erase(it);
  }
  if (local_holds.load() == 0) munmap(base_, length_);
}

void segment::announce_change() {
  header()->sequence.fetch_add(1);
  futex_wake_all(&header()->sequence);
}

status open_segment(const segment_request& request, std::shared_ptr<segment>& out) {
  out.reset();
  if (request.name.empty()) {
    if (!request.create) return status::not_found;
    return open_unnamed(request, out);
  }
  const std::string name = segment_name(request.name);
  if (name.empty()) return status::invalid_name;

  std::lock_guard<std::recursive_mutex> guard(registry_mutex);
  std::shared_ptr<segment> known = registry()[name].lock();
  if (known && known->ours()) {
    if (known->header()->kind != request.kind) return status::wrong_type;
    if (!known->writable() && !request.read_only) return status::access_denied;
    out = known;
    return request.create ? status::already_exists : status::ok;
  }
  if (request.read_only) {
    const status result = open_read_only(request, name, out);
    if (out) registry()[name] = out;
    return result;
  }
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    int fd = -1;
    if (restricted(request)) {
      // Opened with the gate taken.
      if (const status own = open_own_descriptor(request, name, fd); own != status::ok) return own;
    } else {
      fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC | (request.create ? O_CREAT : 0),
                    creation_mode(request.access));
      if (fd < 0) return from_errno(errno);
      if (!lock_byte(fd, F_WRLCK, gate_byte, true)) {
        close(fd);
        return status::failed;
      }
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
      close(fd);
      return status::failed;
    }
    if (st.st_nlink == 0) {  // its last holder removed it while we waited at the gate
      close(fd);
      continue;
    }
    status result;
    if (lock_byte(fd, F_WRLCK, holder_byte, false)) {
      if (!request.create) {  // a leftover of a holder that was killed: tidy it away
        shm_unlink(name.c_str());
        close(fd);
        return status::not_found;
      }
      result = start_afresh(fd, st, request, out, name);
    } else {
      result = join_existing(fd, st, request, out, name);
    }
    if (!succeeded(result) || !lock_byte(fd, F_RDLCK, holder_byte, false)) {
      if (out) {
        // Not handed out: the segment's destructor undoes the holder lock and the mapping.
        lock_byte(fd, F_UNLCK, gate_byte, false);
        out.reset();
      } else {
        close(fd);
      }
      return succeeded(result) ? status::failed : result;
    }
    lock_byte(fd, F_UNLCK, gate_byte, false);
    registry()[name] = out;
    if (result == status::already_exists && !request.create) result = status::ok;
    return result;
  }
  return status::failed;
}

bool remove_if_abandoned(const std::string& segment_name) {
  const int fd = shm_open(segment_name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0) return false;
  struct stat st;
  uint32_t magic = 0;
  // The same steps as an open that finds a leftover: under the gate, no holder, away.
  const bool abandoned = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0 &&
                         mode_acceptable(st) && st.st_size >= off_t(data_offset) &&
                         pread(fd, &magic, sizeof magic, 0) == ssize_t(sizeof magic) &&
                         magic == header_magic && lock_byte(fd, F_WRLCK, gate_byte, false) &&
                         lock_byte(fd, F_WRLCK, holder_byte, false);
  if (abandoned) shm_unlink(segment_name.c_str());
  close(fd);  // drops the locks
  return abandoned;
}

status open_existing(object_kind kind, std::string_view name, std::shared_ptr<segment>& out) {
  if (name.empty()) return status::not_found;
  segment_request request(kind, name);
  request.create = false;
  return open_segment(request, out);
}

}  // namespace qr::sync::detail
