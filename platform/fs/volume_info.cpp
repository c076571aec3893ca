#include "platform/fs/volume_info.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "platform/fs/drive_map.h"
#include "platform/fs/path_mapping.h"

namespace qr::fs {
namespace {

struct file_system_name {
  unsigned long magic;
  const char16_t* name;
  bool keeps_acls;
};

constexpr file_system_name known_file_systems[] = {
    {0xEF53, u"ext4", true},          {0x58465342, u"xfs", true},
    {0x9123683E, u"btrfs", true},     {0x01021994, u"tmpfs", true},
    {0x4D44, u"FAT32", false},        {0x2011BAB0, u"exFAT", false},
    {0x5346544E, u"NTFS", true},      {0x9660, u"CDFS", false},
    {0x15013346, u"UDF", false},      {0x6969, u"NFS", true},
    {0xFF534D42, u"CIFS", true},      {0xFE534D42, u"CIFS", true},
    {0x794C7630, u"overlay", true},   {0x2FC12FC1, u"zfs", true},
};

// FNV-1a over the folder's device and inode numbers.
uint32_t derived_serial(const struct stat& st) {
  uint32_t hash = 2166136261u;
  auto mix = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      hash ^= uint8_t(v >> (8 * i));
      hash *= 16777619u;
    }
  };
  mix(st.st_dev);
  mix(st.st_ino);
  return hash;
}

// A volume is named by its root (or a path on it), never by a path relative to the current
// directory.
result drive_of(std::u16string_view path, std::string& host, drive_entry& drive) {
  if (is_relative_path(path)) return path_not_found;
  return to_host_path(path, host, &drive);
}

}  // namespace

result get_volume_information(std::u16string_view path, volume_information& out) {
  out = volume_information{};
  std::string host;
  drive_entry drive;
  if (result r = drive_of(path, host, drive); r != ok) return r;
  struct stat st {};
  struct statfs sf {};
  if (::stat(drive.folder.c_str(), &st) != 0 || ::statfs(drive.folder.c_str(), &sf) != 0)
    return from_errno(errno);
  const file_system_name* known = nullptr;
  for (const auto& fs : known_file_systems)
    if (static_cast<unsigned long>(sf.f_type) == fs.magic) known = &fs;

  out.label = drive.label;
  out.serial = drive.serial ? *drive.serial : derived_serial(st);
  out.max_component_length = sf.f_namelen > 0 ? uint32_t(sf.f_namelen) : 255;
  out.file_system = !drive.file_system.empty() ? drive.file_system
                    : known                   ? std::u16string(known->name)
                                              : u"unknown";
  const bool acls = drive.keeps_acls ? *drive.keeps_acls : (!known || known->keeps_acls);
  out.flags = volume_case_sensitive | volume_case_preserved | volume_unicode_on_disk |
              volume_supports_sparse | volume_supports_reparse_points;
  if (acls) out.flags |= volume_persistent_acls;
  if (sf.f_flags & ST_RDONLY) out.flags |= volume_read_only;
  return ok;
}

uint32_t get_drive_type(std::u16string_view path) {
  std::string host;
  drive_entry drive;
  const result r = drive_of(path, host, drive);
  // A drive without its medium still has its kind.
  if (r == not_ready && path.size() >= 2 && path[1] == ':' && find_drive(path[0], drive))
    return drive.kind;
  return r == ok ? drive.kind : kind_no_root_dir;
}

result get_disk_free_space(std::u16string_view path, uint64_t& free_to_caller, uint64_t& total,
                           uint64_t& total_free) {
  free_to_caller = total = total_free = 0;
  std::string host;
  drive_entry drive;
  if (result r = to_host_path(path, host, &drive); r != ok) return r;
  struct statvfs sv {};
  if (::statvfs(host.c_str(), &sv) != 0) return from_errno(errno);
  free_to_caller = uint64_t(sv.f_bavail) * sv.f_frsize;
  total = uint64_t(sv.f_blocks) * sv.f_frsize;
  total_free = uint64_t(sv.f_bfree) * sv.f_frsize;
  return ok;
}

}  // namespace qr::fs
