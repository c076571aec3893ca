#include "platform/sync/segment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <new>

#include "platform/sync/futex.h"
#include "platform/sync/object_access.h"
#include "platform/sync/object_name.h"

namespace qr::sync::detail {
namespace {

// One byte per writable holder, each locked exclusively by its holder (segment.h).
constexpr off_t holder_slots = 1024;
// The passing name of an object being made, under the gate; it never begins with "qr-", so no
// sweep and no open takes it for an object.
constexpr char new_file[] = ".qr-new";
// A reader that opened a file its owner replaced a moment later goes round again; only the
// owner replaces files, so this is no loop another user can keep going.
constexpr int max_attempts = 16;

// Recursive: a segment that fails half-way is dropped while the registry is locked.
std::recursive_mutex registry_mutex;
std::map<std::string, std::weak_ptr<segment>>& registry() {
  static auto* map = new std::map<std::string, std::weak_ptr<segment>>;
  return *map;
}

bool lock_range(int fd, short type, off_t start, off_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether a writable holder other than this description keeps the object: only the owner's
// processes can have made such a lock.
bool held_by_a_writer(int fd) {
  struct flock fl = {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = holder_slots;
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// This description's holder byte: the first one free. A reader's shared lock makes a byte
// unusable, never the object ours to lose.
bool take_holder_slot(int fd) {
  for (off_t slot = 0; slot < holder_slots; ++slot)
    if (lock_range(fd, F_WRLCK, slot, 1)) return true;
  return false;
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
// granted to other users means the file is not one of ours.
bool mode_acceptable(const struct stat& st) { return (st.st_mode & 0007) == 0; }

mode_t creation_mode(group_access access) {
  return object_group() >= 0 && access == group_access::read ? 0640 : 0600;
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
  out = std::make_shared<segment>(-1, base, length);
  initialise(base, request, *out);
  return status::ok;
}

// Under the gate: a new object, made complete under a passing name and then renamed over the
// name, so that a reader finds either no object or a whole one. The holder byte is taken
// while the file is still the owner's alone.
status make_new(const std::shared_ptr<object_folder>& folder, const segment_request& request,
                const std::string& file, std::shared_ptr<segment>& out) {
  const int dir = folder->fd();
  unlinkat(dir, new_file, 0);  // a make that was cut short
  const int fd =
      openat(dir, new_file, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return from_errno(errno);
  const mode_t mode = creation_mode(request.access);
  const size_t length = length_for(request);
  const bool ready = take_holder_slot(fd) &&
                     (mode == 0600 || fchown(fd, uid_t(-1), gid_t(object_group())) == 0) &&
                     fchmod(fd, mode) == 0 && ftruncate(fd, off_t(length)) == 0;
  void* base = ready ? map_length(fd, length) : nullptr;
  if (!base) {
    const int e = errno;
    unlinkat(dir, new_file, 0);
    close(fd);
    return from_errno(e);
  }
  // Not named yet: dropped, it only closes and unmaps (the gate is ours already).
  auto made = std::make_shared<segment>(fd, base, length);
  initialise(base, request, *made);
  if (renameat(dir, new_file, dir, file.c_str()) != 0) {
    const int e = errno;
    unlinkat(dir, new_file, 0);
    return from_errno(e);
  }
  made->named(folder, file);
  out = std::move(made);
  return status::ok;
}

// Under the gate: joins an object a writable holder keeps.
status join_existing(int fd, const struct stat& st, const segment_request& request,
                     const std::shared_ptr<object_folder>& folder, const std::string& file,
                     std::shared_ptr<segment>& out) {
  if (!mode_acceptable(st)) return status::access_denied;
  if (st.st_size < off_t(data_offset)) return status::wrong_type;
  const size_t length = size_t(st.st_size);
  void* base = map_length(fd, length);
  if (!base) return status::failed;
  const bool kind_matches = holds_kind(base, length, request.kind);
  if (!kind_matches || !take_holder_slot(fd)) {
    munmap(base, length);
    return kind_matches ? status::failed : status::wrong_type;
  }
  out = std::make_shared<segment>(fd, base, length, folder, file);
  return status::already_exists;
}

// The owner's create or open, under the folder's gate.
status open_writable(const std::shared_ptr<object_folder>& folder, const segment_request& request,
                     const std::string& file, std::shared_ptr<segment>& out) {
  gate_hold gate(*folder);
  if (!gate.held()) return status::failed;
  const int fd = openat(folder->fd(), file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT) return from_errno(errno);
  if (fd >= 0) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != folder->owner()) {
      close(fd);
      return status::access_denied;
    }
    if (held_by_a_writer(fd)) {
      const status joined = join_existing(fd, st, request, folder, file, out);
      if (!out) close(fd);
      return joined == status::already_exists && !request.create ? status::ok : joined;
    }
    // Its holders were killed: a leftover, whoever may still read it.
    close(fd);
    if (!request.create) {
      unlinkat(folder->fd(), file.c_str(), 0);
      return status::not_found;
    }
  } else if (!request.create) {
    return status::not_found;
  }
  return make_new(folder, request, file, out);
}

// A reader's open (segment.h): no gate, no lock; the object must be its folder owner's, held
// by a writable holder, and whole.
status open_read_only(const std::shared_ptr<object_folder>& folder,
                      const segment_request& request, const std::string& file,
                      std::shared_ptr<segment>& out) {
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    const int fd = openat(folder->fd(), file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return from_errno(errno);
    struct stat st {};
    status result = status::ok;
    if (fstat(fd, &st) != 0) {
      result = status::failed;
    } else if (!S_ISREG(st.st_mode) || st.st_uid != folder->owner() || !mode_acceptable(st)) {
      result = status::access_denied;
    } else if (!held_by_a_writer(fd)) {
      result = status::not_found;  // a leftover of holders that were killed
    } else if (fstat(fd, &st) != 0) {
      result = status::failed;
    } else if (st.st_nlink == 0) {
      close(fd);
      continue;  // its owner replaced or removed it since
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
    out = std::make_shared<segment>(fd, base, size_t(st.st_size), folder, file, false);
    return status::ok;
  }
  return status::failed;
}

status open_named(const segment_request& request, const std::string& file,
                  std::shared_ptr<segment>& out) {
  std::shared_ptr<object_folder> folder;
  const folder_use use = request.read_only ? folder_use::read : folder_use::write;
  // A create always makes the caller's own object.
  const object_home home = request.create ? object_home::own : request.home;
  if (const status found = open_folder(home, use, folder); found != status::ok) return found;
  const std::string key = folder->path() + "/" + file;

  std::lock_guard<std::recursive_mutex> guard(registry_mutex);
  std::shared_ptr<segment> known = registry()[key].lock();
  if (known && known->ours()) {
    if (known->header()->kind != request.kind) return status::wrong_type;
    if (!known->writable() && !request.read_only) return status::access_denied;
    out = known;
    return request.create ? status::already_exists : status::ok;
  }
  const status result = request.read_only ? open_read_only(folder, request, file, out)
                                          : open_writable(folder, request, file, out);
  if (out) registry()[key] = out;
  return result;
}

}  // namespace

void leave_description(int fd, object_folder& folder, const std::string& file) {
  // A reader holds nothing.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || !folder.writable()) return;
  gate_hold gate(folder);
  if (!gate.held()) return;
  lock_range(fd, F_UNLCK, 0, holder_slots);
  struct stat st {};
  // The last holder takes the name away; a later create makes a new object. While we held the
  // object nobody replaced it, so a name it still has is this one.
  if (!held_by_a_writer(fd) && fstat(fd, &st) == 0 && st.st_nlink > 0)
    unlinkat(folder.fd(), file.c_str(), 0);
}

segment::segment(int fd, void* base, size_t length, std::shared_ptr<object_folder> folder,
                 std::string file, bool writable)
    : owner_pid_(int(getpid())),
      fd_(fd),
      base_(base),
      length_(length),
      folder_(std::move(folder)),
      file_(std::move(file)),
      writable_(writable) {}

bool segment::ours() const { return owner_pid_ == int(getpid()); }

bool segment::named() const {
  struct stat st {};
  return fd_ < 0 || (fstat(fd_, &st) == 0 && st.st_nlink > 0);
}

void segment::named(std::shared_ptr<object_folder> folder, std::string file) {
  folder_ = std::move(folder);
  file_ = std::move(file);
}

segment::~segment() {
  if (fd_ >= 0 && !ours()) {
    close(fd_);  // the parent still holds the description and its locks
  } else if (fd_ >= 0) {
    as_process_owner([this] {
      if (folder_) leave_description(fd_, *folder_, file_);
      close(fd_);  // drops every lock of this description
      if (!folder_) return;
      std::lock_guard<std::recursive_mutex> guard(registry_mutex);
      auto it = registry().find(folder_->path() + "/" + file_);
      if (it != registry().end() && it->second.expired()) registry().erase(it);
    });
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
  const std::string file = object_file_name(request.name);
  if (file.empty()) return status::invalid_name;
  status result = status::failed;
  as_process_owner([&] { result = open_named(request, file, out); });
  return result;
}

bool remove_if_abandoned(object_folder& folder, const std::string& file) {
  const int fd = openat(folder.fd(), file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The same test as an open that finds a leftover: no writable holder.
  const bool abandoned = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0 &&
                         st.st_uid == folder.owner() && !held_by_a_writer(fd);
  if (abandoned) unlinkat(folder.fd(), file.c_str(), 0);
  close(fd);
  return abandoned;
}

status open_existing(object_kind kind, std::string_view name, object_home home,
                     std::shared_ptr<segment>& out) {
  if (name.empty()) return status::not_found;
  segment_request request(kind, name);
  request.create = false;
  request.home = home;
  return open_segment(request, out);
}

}  // namespace qr::sync::detail
