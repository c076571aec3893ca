#pragma once
// Security descriptors of host files. A file's owner, group, mode and POSIX ACL become a
// descriptor whose owner is S-1-22-1-<uid>, whose group is S-1-22-2-<gid>, and whose DACL
// holds one allowed entry per ACL entry, in the ACL's own order:
//   owning user     the owner's SID (the first entry naming it)
//   named user      S-1-22-1-<uid>
//   owning group    the group's SID (the first entry naming it)
//   named group     S-1-22-2-<gid>
//   mask            S-1-22-3-0
//   others          Everyone (S-1-1-0)
// A folder's default ACL follows as inherit-only entries (object and container inherit) in
// which Creator Owner and Creator Group stand for the owning user and group. Read, write and
// execute become Windows's generic file rights. The set-id and sticky mode
// bits, which no entry can stand for, ride in the resource manager's control bits (the
// header's second byte, valid when the control word says so): 4 set-user-id, 2 set-group-id,
// 1 sticky, the mode's bits shifted down by 9. A file without any of them gives a descriptor
// without that byte, as before.
//
// Applying maps such a descriptor back onto owner, group, mode and ACL, and last the set-id
// and sticky bits: set-user-id only when the file belongs to the recorded owner, set-group-id
// only when to the recorded group. A descriptor that
// cannot be mapped (other SIDs, deny entries, an audit list, an ACL the host would refuse) is
// kept whole in the extended attribute "user.quorkeeper.security" and changes nothing else.
// An owner or group the caller may not give (no CAP_CHOWN) stays as it is.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qr::security {

inline constexpr char foreign_descriptor_xattr[] = "user.quorkeeper.security";

// Access mask bits that stand for read, write and execute.
inline constexpr uint32_t rights_read = 0x120089;
inline constexpr uint32_t rights_write = 0x120116;
inline constexpr uint32_t rights_execute = 0x1200A0;

// The descriptor of the open file or folder `fd`; false (and `out` empty) when it cannot be
// read.
bool capture_descriptor(int fd, std::vector<uint8_t>& out);

enum apply_result : int {
  apply_done = 0,        // owner, group, mode and ACL set as far as the caller may
  apply_kept_whole = 1,  // not mappable: stored in the extended attribute
  apply_failed = -1,     // not a descriptor, or nothing could be stored
};
// What the caller knows of a regular file it has just made, and given no set-id bits or file
// capability since.
struct new_file_state {
  struct stat status {};         // owner, group and mode as they stand
  bool inherited_acl = true;     // false: made in a folder without a default ACL, so it has none
};

// Applies a descriptor to the open file or folder `fd`. With `new_file` the file's status is
// not asked for again, and what would change nothing on such a file is left undone: giving it
// the owner and group it has, or an ACL of nothing but its own mode.
int apply_descriptor(int fd, const uint8_t* data, size_t size,
                     const new_file_state* new_file = nullptr);

// The descriptor of the object at a Windows path (symbolic links are not followed: a link has
// none). 0 bytes when the path cannot be opened or its volume keeps no ACLs.
std::vector<uint8_t> read_security_descriptor(std::u16string_view windows_path);
// The same for `fd`, the file at `windows_path` already open (a backup reading its body): the
// descriptor of the very file read, without a second open.
std::vector<uint8_t> read_security_descriptor(std::u16string_view windows_path, int fd);
// The same with the file's status at hand (`st`: its owner, group, mode and device), which
// spares the descriptor's own look at it.
std::vector<uint8_t> read_security_descriptor(std::u16string_view windows_path, int fd,
                                              const struct stat& st);

}  // namespace qr::security
