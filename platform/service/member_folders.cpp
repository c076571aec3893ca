/*
 * Finds or makes a user's private folder under data/members. The user id is turned into a name and
 * group by the user database, the name is checked as a single path step, and the parent is opened
 * as root's before anything is made in it. Steps below the program folder go through descriptors,
 * while the joined paths serve messages and the result. Making a folder and giving it away needs
 * root's rights.
 */
#include "platform/service/member_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs/guarded_open.h"
#include "platform/os/user_account.h"
#include "platform/xbase/file_io.h"

namespace qr::service {
namespace {

using xbase::file_descriptor;

// The user's name and primary group as the user database has them; false when it has none.
bool account_of(uid_t uid, std::string& name, gid_t& gid) {
  const std::optional<os::user_account> account = os::user_account_of(uid);
  if (!account || account->name.empty()) return false;
  name = account->name;
  gid = account->gid;
  return true;
}

}  // namespace

// The test for an empty name comes first because front() needs a character. "ann.b" passes; "a/b",
// ".." and ".ann" do not.
bool usable_folder_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.front() != '.';
}

bool make_member_folder(int members, const std::string& name, uid_t uid, gid_t gid,
                        const std::string& shown, std::string& message) {
  fs::guard_result why;
  // Made with no rights for anyone but root, and only root makes names here: nobody reaches
  // or replaces it before it is hers.
  if (::mkdirat(members, name.c_str(), member_folder_mode) == 0) {
    const file_descriptor made(fs::guarded_openat(members, name, O_RDONLY,
                                                  fs::entry_rule{fs::entry_kind::folder, 0}, why));
    // The owner and mode are set through the descriptor, not the name. The explicit fchmod gives
    // the full mode even where the umask took bits from mkdirat's.
    if (made.valid() && ::fchown(made.get(), uid, gid) == 0 &&
        ::fchmod(made.get(), member_folder_mode) == 0)
      return true;
    // Kept before unlinkat, which may change errno. When the open failed, the reason is in `why`
    // instead.
    const int error = made.valid() ? errno : why.error;
    // Still root's and empty: the next request makes it afresh.
    ::unlinkat(members, name.c_str(), AT_REMOVEDIR);
    message = shown + " cannot be given to its user: " + std::strerror(error);
    return false;
  }
  if (errno != EEXIST) {
    message = shown + " cannot be made: " + std::strerror(errno);
    return false;
  }
  // A folder that exists already is only checked, never given a new owner or mode, so a repeated
  // request changes nothing.
  const file_descriptor held(fs::guarded_openat(
      members, name, O_RDONLY, fs::entry_rule{fs::entry_kind::folder, uid, true}, why));
  if (held.valid()) return true;
  message = fs::guard_message(why, shown) +
            " Only a folder of the user's own that nobody else may write is taken as hers; "
            "anything else there (a folder left by a removed user of the same name) an "
            "administrator moves away.";
  return false;
}

std::string member_folder_of(const std::filesystem::path& home, uid_t uid, std::string& message) {
  std::string name;
  gid_t gid = 0;
  if (!account_of(uid, name, gid)) {
    message = "User " + std::to_string(uid) + " has no entry in the user database.";
    return "";
  }
  if (!usable_folder_name(name)) {
    message = "The user name \"" + name + "\" cannot name a folder.";
    return "";
  }
  const std::filesystem::path parent = home / member_folders;
  const file_descriptor folder(::open(home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  fs::guard_result why;
  const file_descriptor members(
      folder.valid() ? fs::guarded_openat(folder.get(), member_folders, O_RDONLY,
                                          fs::entry_rule{fs::entry_kind::folder, 0, true}, why)
                     : -1);
  // `why` is filled in only when the program folder itself could be opened, so the message depends
  // on which of the two opens failed.
  if (!members.valid()) {
    message = folder.valid() ? fs::guard_message(why, parent.string())
                             : home.string() + " cannot be opened.";
    return "";
  }
  const std::string shown = (parent / name).string();
  return make_member_folder(members.get(), name, uid, gid, shown, message) ? shown : "";
}

}  // namespace qr::service
