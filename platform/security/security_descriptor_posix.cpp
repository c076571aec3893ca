#include "platform/security/security_descriptor_posix.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "platform/fs/drive_entry.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/drive_open.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/volume_info.h"
#include "platform/security/security_descriptor.h"

namespace qr::security {

namespace {

inline constexpr mode_t permission_bits = S_IRWXU | S_IRWXG | S_IRWXO;
inline constexpr mode_t special_bits = S_ISUID | S_ISGID | S_ISVTX;
inline constexpr uint8_t default_entry_flags =
    ace_object_inherit | ace_container_inherit | ace_inherit_only;

struct acl_deleter {
  void operator()(void* p) const {
    if (p) acl_free(p);
  }
};
using acl_ptr = std::unique_ptr<std::remove_pointer_t<acl_t>, acl_deleter>;

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

uint32_t rights_of(acl_permset_t perms) {
  uint32_t mask = 0;
  if (acl_get_perm(perms, ACL_READ) == 1) mask |= rights_read;
  if (acl_get_perm(perms, ACL_WRITE) == 1) mask |= rights_write;
  if (acl_get_perm(perms, ACL_EXECUTE) == 1) mask |= rights_execute;
  return mask;
}

// Appends one entry per ACL entry; false when the ACL cannot be read.
bool add_entries(acl_t acl, const descriptor& d, bool defaults, std::vector<ace>& out) {
  acl_entry_t entry;
  for (int got = acl_get_entry(acl, ACL_FIRST_ENTRY, &entry); got == 1;
       got = acl_get_entry(acl, ACL_NEXT_ENTRY, &entry)) {
    acl_tag_t tag;
    acl_permset_t perms;
    if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &perms) != 0) return false;
    ace e;
    e.flags = defaults ? default_entry_flags : 0;
    e.mask = rights_of(perms);
    if (tag == ACL_USER || tag == ACL_GROUP) {
      void* q = acl_get_qualifier(entry);
      if (!q) return false;
      const uint32_t id = *static_cast<uint32_t*>(q);
      acl_free(q);
      e.who = tag == ACL_USER ? unix_user_sid(id) : unix_group_sid(id);
    } else if (tag == ACL_USER_OBJ) {
      e.who = defaults ? creator_owner_sid() : *d.owner;
    } else if (tag == ACL_GROUP_OBJ) {
      e.who = defaults ? creator_group_sid() : *d.group;
    } else if (tag == ACL_MASK) {
      e.who = acl_mask_sid();
    } else if (tag == ACL_OTHER) {
      e.who = everyone_sid();
    } else {
      return false;
    }
    out.push_back(std::move(e));
  }
  return true;
}

// Builds one ACL (access or default) from the entries with the given flags; null when an
// entry cannot be mapped or the result is not a valid ACL.
acl_ptr build_acl(const descriptor& d, bool defaults) {
  acl_ptr acl(acl_init(int(d.dacl.size())));
  if (!acl) return nullptr;
  bool have_owner = false, have_group = false;
  size_t count = 0;
  for (const ace& e : d.dacl) {
    if (e.type != ace_access_allowed) return nullptr;
    if (e.flags != (defaults ? default_entry_flags : 0)) {
      if (e.flags == 0 || e.flags == default_entry_flags) continue;  // the other list
      return nullptr;
    }
    acl_tag_t tag;
    std::optional<uint32_t> id;
    if (!defaults && !have_owner && d.owner && e.who == *d.owner) {
      tag = ACL_USER_OBJ;
      have_owner = true;
    } else if (!defaults && !have_group && d.group && e.who == *d.group) {
      tag = ACL_GROUP_OBJ;
      have_group = true;
    } else if (defaults && e.who == creator_owner_sid()) {
      tag = ACL_USER_OBJ;
    } else if (defaults && e.who == creator_group_sid()) {
      tag = ACL_GROUP_OBJ;
    } else if (e.who == everyone_sid()) {
      tag = ACL_OTHER;
    } else if (e.who == acl_mask_sid()) {
      tag = ACL_MASK;
    } else if ((id = unix_user_of(e.who))) {
      tag = ACL_USER;
    } else if ((id = unix_group_of(e.who))) {
      tag = ACL_GROUP;
    } else {
      return nullptr;
    }
    const uint32_t known = rights_read | rights_write | rights_execute;
    if ((e.mask & ~known) != 0) return nullptr;
    acl_t raw = acl.release();
    acl_entry_t entry;
    const int made = acl_create_entry(&raw, &entry);
    acl.reset(raw);
    acl_permset_t perms;
    if (made != 0 || acl_set_tag_type(entry, tag) != 0 || acl_get_permset(entry, &perms) != 0)
      return nullptr;
    if (id && acl_set_qualifier(entry, &*id) != 0) return nullptr;
    acl_clear_perms(perms);
    if ((e.mask & rights_read) == rights_read) acl_add_perm(perms, ACL_READ);
    if ((e.mask & rights_write) == rights_write) acl_add_perm(perms, ACL_WRITE);
    if ((e.mask & rights_execute) == rights_execute) acl_add_perm(perms, ACL_EXECUTE);
    if (acl_set_permset(entry, perms) != 0) return nullptr;
    ++count;
  }
  if (defaults && count == 0) return acl;  // no default ACL
  if (acl_valid(acl.get()) != 0) return nullptr;
  return acl;
}

bool keep_whole(int fd, const uint8_t* data, size_t size) {
  return fsetxattr(fd, foreign_descriptor_xattr, data, size, 0) == 0;
}

// The set-id and sticky bits as the resource manager's control bits, and back.
uint8_t special_bits_control(mode_t mode) { return uint8_t((mode & special_bits) >> 9); }
mode_t special_bits_of(const descriptor& d) { return mode_t(d.rm_control & 07) << 9; }

// Puts back the set-id and sticky bits the descriptor carries (one written before they were
// carried sets none). Set-user-id only where the file now belongs to the recorded
// owner, set-group-id only where to the recorded group: given to another owner (a restore
// without the right to give files away) they would lend that owner's identity to whoever runs
// the file. The kernel refuses, or silently drops, the bits the caller may not set.
void put_back_special_bits(int fd, const descriptor& d, std::optional<uint32_t> uid,
                           std::optional<uint32_t> gid) {
  if (!(d.control & se_rm_control_valid)) return;
  mode_t wanted = special_bits_of(d);
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  if (!uid || st.st_uid != *uid) wanted &= ~mode_t(S_ISUID);
  if (!gid || st.st_gid != *gid) wanted &= ~mode_t(S_ISGID);
  if ((st.st_mode & special_bits) != wanted) (void)fchmod(fd, (st.st_mode & permission_bits) | wanted);
}

// The access ACL and a folder's default ACL (when the descriptor has a DACL).
int apply_acls(int fd, const struct stat& st, acl_t access, acl_t defaults, bool dacl_present,
               const new_file_state* new_file) {
  if (!dacl_present) return apply_done;
  // An ACL of the owner, group and others alone sets just the mode, and drops an ACL the file
  // has: on a new file with that mode and no ACL it would change nothing.
  mode_t acl_mode = 0;
  const bool mode_only = acl_equiv_mode(access, &acl_mode) == 0;
  if (mode_only && new_file != nullptr && !new_file->inherited_acl &&
      (st.st_mode & permission_bits) == (acl_mode & permission_bits))
    return apply_done;
  if (acl_set_fd(fd, access) != 0) {
    // A file system without ACLs still keeps the mode the ACL stands for.
    if (!mode_only || fchmod(fd, (st.st_mode & 07000) | acl_mode) != 0) return apply_failed;
  }
  if (S_ISDIR(st.st_mode)) {
    const std::string path = fd_path(fd);
    if (acl_entries(defaults) > 0)
      acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, defaults);
    else
      acl_delete_def_file(path.c_str());
  }
  return apply_done;
}

}  // namespace

namespace {

// A file's description before its access list: its owner, group and set-id bits.
descriptor owned_by(const struct stat& st) {
  descriptor d;
  d.control = se_self_relative | se_dacl_protected;
  d.rm_control = special_bits_control(st.st_mode);
  d.owner = unix_user_sid(st.st_uid);
  d.group = unix_group_sid(st.st_gid);
  d.dacl_present = true;
  return d;
}

// The description of a file without an access list of its own, made from its owner, group
// and mode alone.
bool describe_by_mode(const struct stat& st, std::vector<uint8_t>& out) {
  descriptor d = owned_by(st);
  acl_ptr access(acl_from_mode(st.st_mode));
  if (!access || !add_entries(access.get(), d, false, d.dacl)) return false;
  out = encode_descriptor(d);
  return true;
}

// The same, kept for the calling thread's last owner, group and mode: a backup meets file
// after file of one owner and mode, and building and encoding the same description again
// cost more than the rest of a small file's capture.
bool describe_by_mode_kept(const struct stat& st, std::vector<uint8_t>& out) {
  struct kept_description {
    bool made = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<uint8_t> bytes;
  };
  thread_local kept_description kept;
  if (!(kept.made && kept.mode == st.st_mode && kept.uid == st.st_uid && kept.gid == st.st_gid)) {
    kept.made = false;
    if (!describe_by_mode(st, kept.bytes)) return false;
    kept = {true, st.st_mode, st.st_uid, st.st_gid, std::move(kept.bytes)};
  }
  out = kept.bytes;
  return true;
}

bool capture_descriptor(int fd, const struct stat& st, std::vector<uint8_t>& out) {
  out.clear();
  // Most files have no access list of their own: asked for its size first, such a file is
  // described by its mode at once, where the library would look at the file again for it.
  const bool listed = ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0 ||
                      (errno != ENODATA && errno != ENOTSUP);
  if (!listed && !S_ISDIR(st.st_mode)) return describe_by_mode_kept(st, out);
  descriptor d = owned_by(st);
  acl_ptr access(listed ? acl_get_fd(fd) : nullptr);
  if (!access) access.reset(acl_from_mode(st.st_mode));
  if (!access || !add_entries(access.get(), d, false, d.dacl)) return false;
  if (S_ISDIR(st.st_mode)) {
    acl_ptr defaults(acl_get_file(fd_path(fd).c_str(), ACL_TYPE_DEFAULT));
    if (defaults && !add_entries(defaults.get(), d, true, d.dacl)) return false;
  }
  out = encode_descriptor(d);
  return true;
}

}  // namespace

bool capture_descriptor(int fd, std::vector<uint8_t>& out) {
  out.clear();
  struct stat st;
  return fstat(fd, &st) == 0 && capture_descriptor(fd, st, out);
}

int apply_descriptor(int fd, const uint8_t* data, size_t size, const new_file_state* new_file) {
  descriptor d;
  if (!decode_descriptor(data, size, d)) return apply_failed;
  struct stat st;
  if (new_file != nullptr)
    st = new_file->status;
  else if (fstat(fd, &st) != 0)
    return apply_failed;
  const bool is_dir = S_ISDIR(st.st_mode);
  std::optional<uint32_t> uid, gid;
  if (d.owner && !(uid = unix_user_of(*d.owner))) return keep_whole(fd, data, size) ? apply_kept_whole : apply_failed;
  if (d.group && !(gid = unix_group_of(*d.group))) return keep_whole(fd, data, size) ? apply_kept_whole : apply_failed;
  acl_ptr access, defaults;
  if (d.dacl_present) {
    access = build_acl(d, false);
    defaults = is_dir ? build_acl(d, true) : acl_ptr(acl_init(0));
  }
  if (!d.sacl_bytes.empty() || d.has_foreign_entries || (d.dacl_present && (!access || !defaults)))
    return keep_whole(fd, data, size) ? apply_kept_whole : apply_failed;

  // Giving a file its own owner and group again only takes away set-id bits and a file
  // capability, which a new file has none of.
  const bool owned_as_wanted = new_file != nullptr && !(st.st_mode & (S_ISUID | S_ISGID)) &&
                               (!uid || *uid == st.st_uid) && (!gid || *gid == st.st_gid);
  if ((uid || gid) && !owned_as_wanted) {
    // Without the right to give files away the owner stays the restorer.
    (void)fchown(fd, uid ? uid_t(*uid) : uid_t(-1), gid ? gid_t(*gid) : gid_t(-1));
  }
  // Last, as a change of owner takes the set-id bits away.
  const int applied = apply_acls(fd, st, access.get(), defaults.get(), d.dacl_present, new_file);
  if (applied == apply_done) put_back_special_bits(fd, d, uid, gid);
  return applied;
}

namespace {

bool volume_keeps_acls(std::u16string_view windows_path) {
  fs::volume_information volume;
  return fs::get_volume_information(windows_path, volume) == fs::ok &&
         (volume.flags & fs::volume_persistent_acls);
}

// The same for a file whose status `st` is at hand, asked once for each device and drive:
// asking costs a stat and a statfs of the drive's root, which a backup would otherwise make
// for every file it stores. A file system mounted anew has a device number of its own, so an
// answer is never taken for a volume it was not given for. Nothing when the path leads to no
// drive that is ready, or the volume cannot be asked.
std::optional<bool> volume_keeps_acls_asked(std::u16string_view windows_path,
                                            const struct stat& st) {
  std::string host;
  fs::drive_entry drive;
  if (fs::to_host_path(windows_path, host, &drive) != fs::ok) return std::nullopt;
  static std::mutex known_lock;
  static std::map<std::tuple<dev_t, std::string, int>, bool> known;
  // The drive's own setting, when it has one, is part of what is asked.
  const auto key = std::make_tuple(st.st_dev, drive.folder,
                                   drive.keeps_acls ? int(*drive.keeps_acls) : -1);
  {
    std::lock_guard guard(known_lock);
    if (const auto found = known.find(key); found != known.end()) return found->second;
  }
  fs::volume_information volume;
  if (fs::get_volume_information(windows_path, volume) != fs::ok) return std::nullopt;
  const bool keeps = volume.flags & fs::volume_persistent_acls;
  std::lock_guard guard(known_lock);
  known.emplace(key, keeps);
  return keeps;
}

// The folder of a path that names its drive (a letter or a share, so the current directory
// plays no part in it); empty for any other path.
std::u16string_view folder_naming_drive(std::u16string_view windows_path) {
  const auto separator = [](char16_t u) { return u == u'\\' || u == u'/'; };
  const bool lettered = windows_path.size() >= 2 && windows_path[1] == u':';
  const bool shared = windows_path.size() >= 2 && separator(windows_path[0]) &&
                      separator(windows_path[1]);
  if (!lettered && !shared) return {};
  const size_t end = windows_path.find_last_of(u"\\/");
  return end == std::u16string_view::npos ? std::u16string_view{} : windows_path.substr(0, end);
}

// The calling thread's last answer: a backup's workers ask for file after file of one folder,
// and turning each path into a host path (a string for every name in it) and taking the
// shared table's lock cost more than the rest of a small file's capture. Files of one folder
// on one device lie on one drive, whose entry stays what it was while the drive map does not
// change.
bool volume_keeps_acls(std::u16string_view windows_path, const struct stat& st) {
  struct last_answer {
    std::u16string folder;
    dev_t device = 0;
    uint64_t drive_map_changes = 0;
    bool keeps = false;
  };
  thread_local last_answer last;
  const std::u16string_view folder = folder_naming_drive(windows_path);
  const uint64_t changes = fs::drive_map_changes();
  if (!folder.empty() && !last.folder.empty() && folder == last.folder &&
      st.st_dev == last.device && changes == last.drive_map_changes)
    return last.keeps;
  const std::optional<bool> keeps = volume_keeps_acls_asked(windows_path, st);
  if (!keeps) return false;
  last = {std::u16string(folder), st.st_dev, changes, *keeps};
  return *keeps;
}

}  // namespace

std::vector<uint8_t> read_security_descriptor(std::u16string_view windows_path, int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return {};
  return read_security_descriptor(windows_path, fd, st);
}

std::vector<uint8_t> read_security_descriptor(std::u16string_view windows_path, int fd,
                                              const struct stat& st) {
  std::vector<uint8_t> out;
  if (fd >= 0 && volume_keeps_acls(windows_path, st)) capture_descriptor(fd, st, out);
  return out;
}

std::vector<uint8_t> read_security_descriptor(std::u16string_view windows_path) {
  std::vector<uint8_t> out;
  if (!volume_keeps_acls(windows_path)) return out;
  int fd = -1;
  if (fs::open_in_drive(windows_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, fd) != fs::ok)
    return out;
  capture_descriptor(fd, out);
  ::close(fd);
  return out;
}

}  // namespace qr::security
