#pragma once
// Opening files and folders in places that others may write: the shared program folder, its
// Data/ and logs/, and anything below them. Whoever may write there could put a symbolic
// link, a hard link, a named pipe or a folder of their own where the caller expects its own
// file, or swap a folder for a link between a check and a use. So an open here
//   - starts from a folder the caller trusts (a descriptor it holds: the program folder,
//     which only root may replace, or a drive's folder),
//   - follows no symbolic link at any step below it, and no "..",
//   - never blocks: a named pipe, socket or device is refused at once (O_NONBLOCK, so a pipe
//     without a writer cannot hold the open), and
//   - checks what it opened through the descriptor: a regular file or a folder as asked, of
//     the owner asked, and, where asked, with one link only and writable by its owner alone.
// What is then done to the entry (its mode, its owner, reading, writing) is done through the
// descriptor, never again by path.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace qr::fs {

inline constexpr uid_t any_owner = uid_t(-1);

enum class entry_kind { file, folder };

// What an opened entry must be.
struct entry_rule {
  entry_kind kind = entry_kind::file;
  uid_t owner = any_owner;
  // Refused when its group or others may write it (root's own files and folders).
  bool owner_writes_alone = false;
  // Refused when it has more than one name (a hard link made to another's file).
  bool single_link = false;
};

enum class guard_verdict {
  ok,
  missing,        // a step or the entry itself does not exist
  link,           // a step or the entry is a symbolic link, or ".." was named
  wrong_kind,     // a named pipe, socket or device, or a folder for a file and the reverse
  foreign_owner,  // the entry belongs to someone other than the rule's owner
  shared_write,   // the group or others may write it
  more_links,     // the entry has another name
  failed,         // the host refused for another reason (see `error`)
};

struct guard_result {
  guard_verdict verdict = guard_verdict::ok;
  int error = 0;       // errno, for failed (and the host's errno behind missing and link)
  mode_t found = 0;    // the st_mode of what stood there, for wrong_kind
  uid_t owner = 0;     // its owner, for foreign_owner
};

// Opens `relative` (no leading '/') below the folder `base` by the rules above. `flags` are
// open(2)'s: O_CLOEXEC, O_NOCTTY, O_NOFOLLOW and O_NONBLOCK are added (the last is taken off
// again once a regular file is opened, so reads and writes block as usual), O_DIRECTORY for a
// folder. With O_CREAT a new file gets `mode` less the umask. The descriptor, or -1 with the
// reason in `why` (a wrongly kind or owned entry is closed again, never used).
int guarded_openat(int base, std::string_view relative, int flags, const entry_rule& rule,
                   guard_result& why, mode_t mode = 0600);

// The same for a host path. The trusted folder is the program folder when the path lies in it,
// else the root folder: below it, no step may be a link.
int guarded_open(const std::string& host_path, int flags, const entry_rule& rule,
                 guard_result& why, mode_t mode = 0600);

// Makes the folder `name` (one step) in `base` when it is missing, with `mode` set exactly
// (through the descriptor, so the umask does not matter and nothing else is changed), and
// opens it as guarded_openat does a folder: an existing entry of that name must pass the rule
// too, and is not changed. An O_RDONLY | O_DIRECTORY descriptor, or -1 with `why`.
int guarded_make_folder(int base, std::string_view name, mode_t mode, const entry_rule& rule,
                        guard_result& why);

// Opens the regular file at `host_path` for a user's own program reading or writing that
// user's own files (a settings hive in the home folder, a file the user picked): links are
// followed as the user chose them, but nothing blocks. A named pipe, socket or device is
// refused at once (wrong_kind, with what stood there in `why.found`), and the descriptor is
// blocking again once a regular file is opened. `flags` as guarded_openat's; -1 with `why`.
int open_regular_file(const std::string& host_path, int flags, guard_result& why,
                      mode_t mode = 0600);

// Keeps a descriptor that was opened with O_NONBLOCK when it is a regular file, blocking again
// (and emptied when `truncate`, now that it passed); anything else is closed: -1 with `why`.
// For opens whose lookup is done elsewhere (open_stream's "f", through the drive map).
int keep_regular_file(int fd, bool truncate, guard_result& why);
// The same against `rule` (its kind must be a file).
int keep_checked_file(int fd, const entry_rule& rule, bool truncate, guard_result& why);
// What a failed open's errno says of the entry (a link for ELOOP, a wrong kind for ENXIO...).
guard_result refusal_of_open(int error);

// A message for the user naming `path` and why it was not opened ("" for ok).
std::string guard_message(const guard_result& why, std::string_view path);

// Opens `relative` below `base` without following a link at any step (RESOLVE_NO_SYMLINKS;
// where the kernel has no openat2, one step at a time). -1 with errno (ELOOP for a link or
// ".."). No check of kind or owner: guarded_openat's foundation.
int open_without_links(int base, std::string_view relative, int flags, mode_t mode = 0600);

}  // namespace qr::fs
