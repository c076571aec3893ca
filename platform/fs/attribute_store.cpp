#include "platform/fs/attribute_store.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fs/archive_mark.h"
#include "platform/fs/dos_attrib_blob.h"
#include "platform/fs/entry_xattr.h"

namespace qr::fs {
namespace {

constexpr mode_t write_bits = S_IWUSR | S_IWGRP | S_IWOTH;

// Reads an extended attribute; -1 with errno on failure.
ssize_t read_xattr(const entry_ref& path, const char* name, std::vector<uint8_t>& value) {
  value.resize(256);
  for (;;) {
    const ssize_t n = get_entry_xattr(path, name, value.data(), value.size());
    if (n >= 0) {
      value.resize(size_t(n));
      return n;
    }
    if (errno != ERANGE || value.size() >= 65536) return -1;
    value.resize(value.size() * 4);
  }
}

bool begins_with_dot(const entry_ref& path) {
  const std::string leaf = path.leaf();
  return leaf.size() > 1 && leaf[0] == '.' && leaf != "..";
}

// Runs `change` with the owner's write bit set on a regular file that lacks it (extended
// attributes of a file without it cannot be written), then puts the mode back.
template <typename Change>
result with_write_access(const entry_ref& path, const struct stat& st, Change&& change) {
  const bool lend = S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR) && ::geteuid() != 0;
  if (lend && change_entry_mode(path, (st.st_mode & 07777) | S_IWUSR) != 0)
    return from_errno(errno);
  const result r = change();
  if (lend) change_entry_mode(path, st.st_mode & 07777);
  return r;
}

// The stored DOS information; false when there is none (or no extended attributes at all,
// then `supported` is false).
bool read_dos_info(const entry_ref& path, dos_info& info, bool& supported) {
  std::vector<uint8_t> value;
  supported = true;
  if (read_xattr(path, dos_attrib_xattr, value) < 0) {
    supported = errno != ENOTSUP;
    return false;
  }
  return decode_dos_attrib(value.data(), value.size(), info);
}

result write_dos_info(const entry_ref& path, const struct stat& st, const dos_info& info) {
  const std::vector<uint8_t> value = encode_dos_attrib(info);
  return with_write_access(path, st, [&] {
    if (set_entry_xattr(path, dos_attrib_xattr, value.data(), value.size()) == 0) return ok;
    return errno == ENOTSUP ? ok : from_errno(errno);
  });
}

// What the archive mark of the entry says, asked once for each record read.
read_dos_record::mark_state mark_of(const entry_ref& host_path, const struct stat& st,
                                    read_dos_record& record) {
  using state = read_dos_record::mark_state;
  if (record.mark == state::unread) {
    archive_mark mark;
    record.mark = !read_archive_mark(host_path, mark) ? state::none
                  : archive_mark_holds(mark, st)      ? state::holds
                                                      : state::fails;
  }
  return record.mark;
}

// The attributes of the entry (not a link) at `host_path` whose lstat result is `st`, from the
// DOS information `record` read from it. The archive bit of a record that says it is cleared
// is set again once a mark shows the file changed (a record of Samba's, with no mark, keeps
// it cleared). A plain file without a record is one whose bit nobody cleared, or one cleared
// by the mark alone (record_needed): its bit is cleared only while a mark holds.
uint32_t attributes_of(const entry_ref& host_path, const struct stat& st, read_dos_record& record) {
  using state = read_dos_record::mark_state;
  uint32_t a = record.stored ? record.info.attributes & stored_attributes : 0;
  if (S_ISDIR(st.st_mode)) {
    a |= attr_directory;
  } else {
    a &= ~attr_read_only;
    if (!(st.st_mode & S_IWUSR)) a |= attr_read_only;
    if (record.stored) {
      if (!(a & attr_archive) && mark_of(host_path, st, record) == state::fails) a |= attr_archive;
    } else if (!(record.read && record.supported && S_ISREG(st.st_mode)) ||
               mark_of(host_path, st, record) != state::holds) {
      a |= attr_archive;
    }
    if (S_ISREG(st.st_mode) && int64_t(st.st_blocks) * 512 < int64_t(st.st_size)) a |= attr_sparse;
    if (!S_ISREG(st.st_mode)) a |= attr_device;
  }
  if (!record.supported && begins_with_dot(host_path)) a |= attr_hidden;
  return a ? a : uint32_t(attr_normal);
}

// Whether a plain file's attributes need a record: one without reads as having no attribute
// but the archive bit, which is set, or cleared while its archive mark holds. A clear of a file
// that has none therefore writes only the mark, one attribute, which fits within the inode
// where the file system keeps small attributes there; the record and the mark together take a
// block of their own for every file on ext4. Read-only is recorded although the mode says it
// here: Samba takes it from the record alone.
bool record_needed(uint32_t wanted, bool has_create_time) {
  return (wanted & ~uint32_t(attr_archive)) != 0 || has_create_time;
}

// Stores `wanted` (bits of stored_attributes) on the entry (not a link) at `host_path`, whose
// lstat result is `st` and whose DOS information as read is `record` (its creation time is
// kept). `after`, when given, receives the entry's status once done.
result store_attributes(const entry_ref& host_path, struct stat st, uint32_t wanted,
                        const read_dos_record& record, struct stat* after = nullptr) {
  dos_info info = record.info;
  info.attributes = wanted;
  const bool supported = record.supported;
  const bool plain_file = S_ISREG(st.st_mode);
  if (plain_file && !(wanted & attr_read_only) && !(st.st_mode & S_IWUSR)) {
    // Writable first, so the attributes below can be written.
    if (change_entry_mode(host_path, (st.st_mode & 07777) | S_IWUSR) != 0)
      return from_errno(errno);
    st.st_mode |= S_IWUSR;
  }
  const bool recorded =
      supported && (record.stored || !plain_file || record_needed(wanted, info.has_create_time));
  if (recorded) {
    if (result r = write_dos_info(host_path, st, info); r != ok) return r;
  }
  if (plain_file && (wanted & attr_read_only) && (st.st_mode & write_bits)) {
    if (change_entry_mode(host_path, st.st_mode & 07777 & ~write_bits) != 0)
      return from_errno(errno);
    st.st_mode &= ~write_bits;
  }
  // The archive mark comes last: it must cover every change made here.
  if (supported && plain_file) {
    if (!(wanted & attr_archive)) {
      bool held = false;
      return mark_archived(host_path, st, held, after);
    }
    const result removed = with_write_access(host_path, st, [&] {
      return remove_entry_xattr(host_path, archive_record_xattr) == 0 || errno == ENODATA
                 ? ok
                 : from_errno(errno);
    });
    // Without a record saying the bit is set, a mark left behind would still clear it.
    if (removed != ok && !recorded) return removed;
  }
  if (after != nullptr && entry_status(host_path, *after) != 0) return from_errno(errno);
  return ok;
}

// The DOS information stored on the entry whose status, read just before, is `st`.
read_dos_record read_record(const entry_ref& host_path, const struct stat& st) {
  read_dos_record record;
  record.read = true;
  record.changed = st.st_ctim;
  record.stored = read_dos_info(host_path, record.info, record.supported);
  return record;
}

}  // namespace

dos_state read_dos_state(const std::string& host_path, const struct stat& st, file_time birth) {
  return read_dos_state(entry_ref::at_path(host_path), st, birth);
}

dos_state read_dos_state(const entry_ref& host_path, const struct stat& st, file_time birth,
                         bool read_stored) {
  dos_state state;
  const file_time older = from_timespec(st.st_mtim) < from_timespec(st.st_ctim)
                              ? from_timespec(st.st_mtim)
                              : from_timespec(st.st_ctim);
  state.created = birth ? birth : older;
  if (S_ISLNK(st.st_mode)) {
    state.attributes = attr_reparse_point | attr_archive;
    return state;
  }
  read_dos_record& record = state.record;
  if (read_stored) record = read_record(host_path, st);
  if (record.stored && record.info.has_create_time) state.created = record.info.create_time;
  state.attributes = attributes_of(host_path, st, record);
  return state;
}

result write_attributes(const std::string& path, uint32_t attributes) {
  const entry_ref host_path = entry_ref::at_path(path);
  struct stat st {};
  if (entry_status(host_path, st) != 0) return from_errno(errno);
  if (S_ISLNK(st.st_mode)) return ok;  // a link keeps no attributes of its own here
  return store_attributes(host_path, st, attributes & stored_attributes,
                          read_record(host_path, st));
}

result clear_archive_attribute(const std::string& host_path, const unchanged_test& unchanged,
                               bool& cleared, struct stat* after) {
  return clear_archive_attribute(entry_ref::at_path(host_path), unchanged, cleared, after);
}

result clear_archive_attribute(const entry_ref& host_path, const unchanged_test& unchanged,
                               bool& cleared, struct stat* after,
                               const read_dos_record* listed) {
  cleared = false;
  struct stat st {};
  if (entry_status(host_path, st) != 0) return from_errno(errno);
  if (after != nullptr) *after = st;
  if (!unchanged(st)) return ok;
  // A link reads as archived and keeps no attributes of its own: there is nothing to write.
  if (S_ISLNK(st.st_mode)) {
    cleared = true;
    return ok;
  }
  const bool still_listed = listed != nullptr && listed->read &&
                            listed->changed.tv_sec == st.st_ctim.tv_sec &&
                            listed->changed.tv_nsec == st.st_ctim.tv_nsec;
  read_dos_record record = still_listed ? *listed : read_record(host_path, st);
  const uint32_t now = attributes_of(host_path, st, record);
  if (!(now & attr_archive)) return ok;
  const uint32_t kept = now & stored_attributes & ~uint32_t(attr_archive);
  const result r = store_attributes(host_path, st, kept, record, after);
  cleared = r == ok;
  return r;
}

result write_creation_time(const std::string& path, file_time created) {
  const entry_ref host_path = entry_ref::at_path(path);
  struct stat st {};
  if (entry_status(host_path, st) != 0) return from_errno(errno);
  if (S_ISLNK(st.st_mode)) return ok;
  dos_info info;
  bool supported = true;
  const bool stored = read_dos_info(host_path, info, supported);
  if (!supported) return ok;
  if (!stored) {
    // First record of this file: keep what its attributes are now.
    info.attributes = read_dos_state(host_path, st, 0).attributes & stored_attributes;
  }
  info.has_create_time = created != 0;
  info.create_time = created;
  return write_dos_info(host_path, st, info);
}

void renew_archive_record(const std::string& host_path) {
  struct stat st {};
  bool held = false;
  if (::lstat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    mark_archived(host_path, st, held);
}

result stamp_new_file(int fd, uint32_t attributes, file_time created, file_time accessed,
                      file_time written, owed_mark& owed, struct stat* after) {
  // The record is written only where the path-based setters would write one on a file that
  // has none (record_needed).
  const uint32_t wanted = (attributes ? attributes : uint32_t(attr_normal)) & stored_attributes;
  bool supported = true;
  const bool recorded = record_needed(wanted, created != 0);
  owed = {};
  if (recorded) {
    const dos_info info{wanted, created != 0, created};
    const std::vector<uint8_t> value = encode_dos_attrib(info);
    if (::fsetxattr(fd, dos_attrib_xattr, value.data(), value.size(), 0) != 0) {
      if (errno != ENOTSUP) return from_errno(errno);
      supported = false;
    }
  }
  if (accessed || written) {
    const timespec times[2] = {accessed ? to_timespec(accessed) : timespec{0, UTIME_OMIT},
                               written ? to_timespec(written) : timespec{0, UTIME_OMIT}};
    if (::futimens(fd, times) != 0) return from_errno(errno);
  }
  owed = {supported && !(wanted & attr_archive), recorded};
  // The status is asked for only where something needs it: a file restored writable and with
  // no descriptor to follow (the common case) costs no fstat.
  if (after == nullptr && !(wanted & attr_read_only)) return ok;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return from_errno(errno);
  if ((wanted & attr_read_only) && (st.st_mode & write_bits)) {
    if (::fchmod(fd, st.st_mode & 07777 & ~write_bits) != 0) return from_errno(errno);
    st.st_mode &= ~write_bits;
  }
  if (after != nullptr) *after = st;
  return ok;
}

result mark_new_file(int fd, const owed_mark& owed) {
  if (!owed.owed) return ok;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return from_errno(errno);
  // Taken after the times and the mode, so the cleared bit stays cleared. Where no record was
  // tried, the mark's write is what finds a file system without extended attributes: such a
  // file keeps no archive bit, as write_attributes leaves it there.
  bool held = false;
  const result r = mark_archived(fd, st, held);
  return r == not_supported && !owed.recorded ? ok : r;
}

}  // namespace qr::fs
