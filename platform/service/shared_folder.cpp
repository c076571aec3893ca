#include "platform/service/shared_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <system_error>

#include "platform/fs/guarded_open.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/os/whole_write.h"
#include "platform/security/groups.h"
#include "platform/service/folder_takeover.h"
#include "platform/service/member_folders.h"
#include "platform/service/service_manager.h"
#include "platform/xbase/file_io.h"

namespace qr::service {
namespace {

constexpr const char* legacy_index_folder = "index";

using xbase::file_descriptor;

// Makes the folder `name` below `parent` when missing and opens it without following a link;
// then root, the group and the mode are given through that descriptor, so a member who swaps
// the name for a link meanwhile changes nothing outside.
file_descriptor prepare(int parent, const std::string& name, const std::string& shown, gid_t gid,
                        mode_t mode, std::string& message) {
  fs::guard_result why;
  file_descriptor folder(
      fs::guarded_make_folder(parent, name, mode, fs::entry_rule{fs::entry_kind::folder}, why));
  if (!folder.valid()) {
    message = fs::guard_message(why, shown) + " It cannot be made the folder it should be.";
    return folder;
  }
  if (::fchown(folder.get(), 0, gid) != 0 || ::fchmod(folder.get(), mode) != 0) {
    message = shown + " cannot be given to root and its group (run as root).";
    folder.reset();
  }
  return folder;
}

// The lines a new default exclusion list holds: set files, the old swap files, and the
// catalogue's own folder, which a backup of its drive would otherwise take while it changes.
std::string stock_exclusions(const std::filesystem::path& home) {
  std::u16string windows;
  std::string data =
      fs::to_windows_path(home.string(), windows) == fs::ok ? fs::to_utf8(windows) : home.string();
  return "*.qk7\r\nwin386.swp\r\npagefile.sys\r\n" + data + "\\Data\\*\r\n";
}

// A default filter list as root's own, readable by the group. A list that is missing is made
// with its stock lines; one that a member made (the desktop once did), or anything else in its
// place, is put aside under the name with ".old" (rename takes no link), and root's made anew.
bool prepare_list(int home, const std::string& name, const std::string& stock, gid_t gid,
                  const std::filesystem::path& shown, std::string& message) {
  fs::guard_result why;
  const fs::entry_rule roots{fs::entry_kind::file, 0, true, true};
  file_descriptor list(fs::guarded_openat(home, name, O_RDONLY, roots, why));
  if (list.valid()) {
    if (::fchown(list.get(), 0, gid) == 0 && ::fchmod(list.get(), fs::shared_list_mode) == 0)
      return true;
    message = shown.string() + " cannot be given to root and its group (run as root).";
    return false;
  }
  if (why.verdict != fs::guard_verdict::missing &&
      ::renameat(home, name.c_str(), home, (name + ".old").c_str()) != 0) {
    message = fs::guard_message(why, shown.string()) + " It cannot be put aside.";
    return false;
  }
  list.reset(fs::guarded_openat(home, name, O_WRONLY | O_CREAT | O_EXCL, roots, why,
                                fs::shared_list_mode));
  const bool made = list.valid() && ::fchown(list.get(), 0, gid) == 0 &&
                    ::fchmod(list.get(), fs::shared_list_mode) == 0 &&
                    os::write_whole(list.get(), stock);
  if (!made)
    message = (list.valid() ? shown.string() + " cannot be written."
                            : fs::guard_message(why, shown.string())) +
              " The default filter list is made at the next start.";
  return made;
}

std::string root_folder_problem(int home, const std::filesystem::path& folder, mode_t mode) {
  const std::string name = folder.filename().string();
  fs::guard_result why;
  // Made with no group or other write from the first moment, whatever the umask; the group is
  // the program folder's.
  const file_descriptor made(fs::guarded_make_folder(
      home, name, mode, fs::entry_rule{fs::entry_kind::folder, ::geteuid(), true}, why));
  if (made.valid()) return "";
  if (why.verdict == fs::guard_verdict::foreign_owner)
    return folder.string() + " belongs to user " + std::to_string(why.owner) + ", not to root";
  if (why.verdict == fs::guard_verdict::shared_write)
    return folder.string() + " is writable by group or others";
  if (why.verdict == fs::guard_verdict::failed && why.error == EPERM)
    return folder.string() + " cannot be given to root (run as root).";
  std::string problem = fs::guard_message(why, folder.string());
  if (problem.ends_with('.')) problem.pop_back();
  return problem;
}

// A folder below `parent` ("a/b" is made below "a"), given to root and the group.
file_descriptor prepare_below(int home, const std::filesystem::path& shown_home,
                              std::string_view sub, gid_t gid, mode_t mode,
                              std::string& message) {
  const size_t slash = sub.rfind('/');
  file_descriptor parent;
  if (slash != std::string_view::npos) {
    fs::guard_result why;
    parent.reset(fs::guarded_openat(home, sub.substr(0, slash), O_RDONLY,
                                    fs::entry_rule{fs::entry_kind::folder, 0}, why));
    if (!parent.valid()) {
      message = fs::guard_message(why, (shown_home / sub.substr(0, slash)).string());
      return parent;
    }
  }
  const std::string name(slash == std::string_view::npos ? sub : sub.substr(slash + 1));
  return prepare(parent.valid() ? parent.get() : home, name, (shown_home / sub).string(), gid,
                 mode, message);
}

// An entry `name` of the program folder that another user made is set aside whole, with a
// line in the journal; root's is left as it is.
void set_aside_unless_roots(int home, const char* name, const std::filesystem::path& shown_home,
                            aside_owner owner = aside_owner::root) {
  struct stat st {};
  if (::fstatat(home, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid != 0)
    report(report_kind::warning,
           "QrHost: " + set_aside_entry(home, name, shown_home.string(), owner));
}

// The service's folder: made root's, and what others left in it taken over.
bool prepare_service_folder(int home, const std::filesystem::path& shown_home,
                            std::string_view sub, gid_t gid, const service_files& files,
                            std::string& message) {
  // A stage folder that another user made holds that user's files: it is set aside whole,
  // and root's made in its place.
  if (sub == "Buffered") set_aside_unless_roots(home, "Buffered", shown_home);
  const file_descriptor folder =
      prepare_below(home, shown_home, sub, gid, fs::service_subfolder_mode, message);
  if (!folder.valid()) return false;
  const service_folder kind = sub == "Data"   ? service_folder::catalogue
                              : sub == "logs" ? service_folder::logs
                                              : service_folder::stages;
  for (const std::string& line :
       take_over_folder(folder.get(), (shown_home / sub).string(), kind, gid, files))
    report(report_kind::warning, "QrHost: " + line);
  return true;
}

// The parent of the members' own folders (member_folders.h), root's, in data/, which every
// member writes: one another user made there first would hold what that user put in it, so it
// is set aside whole before root's is made, and stays its maker's (data/ is hers to write).
// Without it a member's sets go to data/ itself, as before: the start goes on, with a warning.
void prepare_member_folders(int home, const std::filesystem::path& shown_home, gid_t gid) {
  const std::filesystem::path sub(member_folders);
  const std::string shown = (shown_home / sub).string();
  fs::guard_result why;
  const file_descriptor parent(fs::guarded_openat(
      home, sub.parent_path().string(), O_RDONLY, fs::entry_rule{fs::entry_kind::folder, 0}, why));
  if (parent.valid())
    set_aside_unless_roots(parent.get(), sub.filename().c_str(), shown_home / sub.parent_path(),
                           aside_owner::maker);
  const file_descriptor folder(
      parent.valid() ? fs::guarded_make_folder(parent.get(), sub.filename().string(),
                                               member_folders_mode,
                                               fs::entry_rule{fs::entry_kind::folder, 0}, why)
                     : -1);
  if (folder.valid() && ::fchown(folder.get(), 0, gid) == 0 &&
      ::fchmod(folder.get(), member_folders_mode) == 0)
    return;
  report(report_kind::warning, "QrHost: " + (why.verdict == fs::guard_verdict::ok
                                                 ? shown + " cannot be given to root."
                                                 : fs::guard_message(why, shown)) +
                                   " Members' sets go to the shared data folder by default.");
}

}  // namespace

bool prepare_shared_folder(const std::filesystem::path& home, const std::string& group,
                           const service_files& files, std::string& message) {
  uint32_t gid = 0;
  if (!sec::group_id(group.c_str(), gid)) {
    message = "The group \"" + group + "\" does not exist; create it (groupadd " + group +
              ") and add the system's users to it.";
    return false;
  }
  // The folders above the program folder are root's, as the system's own are.
  std::error_code ec;
  std::filesystem::create_directories(home.parent_path(), ec);
  const file_descriptor above(::open(home.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!above.valid()) {
    message = home.parent_path().string() + " cannot be opened.";
    return false;
  }
  const file_descriptor folder = prepare(above.get(), home.filename().string(), home.string(), gid,
                                         fs::shared_folder_mode, message);
  if (!folder.valid()) return false;
  // The legacy sets' directory copies go to "~/index", which in the service is index/ of its
  // working folder, the program folder. One another user made there, under an installation
  // whose folder members could write, would steer what root reads and writes: it is set aside.
  set_aside_unless_roots(folder.get(), legacy_index_folder, home);
  for (const std::string_view sub : fs::service_subfolders)
    if (!prepare_service_folder(folder.get(), home, sub, gid, files, message)) return false;
  for (const std::string_view sub : fs::shared_subfolders)
    if (!prepare_below(folder.get(), home, sub, gid, fs::shared_subfolder_mode, message).valid())
      return false;
  prepare_member_folders(folder.get(), home, gid);
  // Root's folders first: the stock lines name the program folder through the drive map,
  // which the registry holds.
  message = prepare_root_folders(home);
  return message.empty() &&
         prepare_list(folder.get(), fs::default_exclusion_list, stock_exclusions(home), gid,
                      home / fs::default_exclusion_list, message) &&
         prepare_list(folder.get(), fs::default_inclusion_list, "\r\n", gid,
                      home / fs::default_inclusion_list, message);
}

std::string prepare_root_folders(const std::filesystem::path& home) {
  const file_descriptor folder(::open(home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return home.string() + " cannot be opened.";
  for (const fs::root_subfolder& sub : fs::root_subfolders)
    if (std::string problem = root_folder_problem(folder.get(), home / sub.name, sub.mode);
        !problem.empty())
      return problem +
             "; it is not used, since a user of the system may have filled it. "
             "Remove it: it is made anew, owned by root, at the next start.";
  return "";
}

std::string shared_folder_access_problem(const std::filesystem::path& home,
                                         const std::string& group) {
  uint32_t gid = 0;
  if (::geteuid() == 0 || !sec::group_id(group.c_str(), gid) ||
      sec::has_group(sec::current_identity(), gid))
    return "";
  return "Only root and members of the group \"" + group + "\" may use " + home.string() +
         "; ask an administrator to add you to it.";
}

}  // namespace qr::service
