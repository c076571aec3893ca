/*
 * Creates, opens, lists and empties the staging folder below the current directory. Every access
 * by name goes through open_staging_folder, which applies the ownership rule and tests write
 * access; the overloads that take a descriptor rely on the caller having done so.
 */
#include "plugins/sysstate/staging_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs/folder_entries.h"
#include "platform/fs/guarded_open.h"
#include "platform/xbase/file_io.h"
#include "plugins/sysstate/sysstate_texts.h"

namespace qr::sysstate {
namespace {

constexpr mode_t staging_mode = 0755;

// The service's own user: a job thread acting as a user keeps it as its saved id.
uid_t service_uid() {
  uid_t real = 0, effective = 0, saved = 0;
  ::getresuid(&real, &effective, &saved);
  return saved;
}

const fs::entry_rule& staging_rule() {
  // Built on the first call and kept, so the service's user id is read only once.
  static const fs::entry_rule rule{fs::entry_kind::folder, service_uid(), true};
  return rule;
}

xbase::file_descriptor current_directory() {
  return xbase::file_descriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

std::string staging_folder() {
  std::error_code ec;
  // If the current directory cannot be read, here is empty and the result is the bare relative
  // name.
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return (here / staging_name).string();
}

void create_staging_folder() {
  // A thread acting as another user creates nothing, since the folder would then belong to that
  // user.
  if (::geteuid() != service_uid()) return;
  const xbase::file_descriptor here = current_directory();
  fs::guard_result why;
  const xbase::file_descriptor made(
      fs::guarded_make_folder(here.get(), staging_name, staging_mode, staging_rule(), why));
}

int open_staging_folder(std::string& problem) {
  const xbase::file_descriptor here = current_directory();
  fs::guard_result why;
  xbase::file_descriptor folder(
      fs::guarded_openat(here.get(), staging_name, O_RDONLY, staging_rule(), why));
  if (!folder.valid()) {
    problem = fs::guard_message(why, staging_folder()) +
              " The system state is staged only in a folder of the service's own.";
  } else if (::faccessat(folder.get(), ".", W_OK, AT_EACCESS) != 0) {
    // A user's job may not write the service's folder: the system state is root's to stage.
    problem = staging_folder() + " may be written by the service's own jobs only.";
    folder.reset();
  }
  // Ownership passes to the caller, who has to close the descriptor and test it for validity;
  // problem is set only on failure.
  return folder.release();
}

void empty_staging_folder(int folder) {
  // Answers true for everything except directories.
  fs::remove_entries(folder, [](const std::string&, const struct stat& st) {
    return !S_ISDIR(st.st_mode);
  });
}

void empty_staging_folder() {
  std::string problem;
  const xbase::file_descriptor folder(open_staging_folder(problem));
  // A folder that fails the checks is left untouched, and the reason is dropped.
  if (folder.valid()) empty_staging_folder(folder.get());
}

std::vector<std::string> staged_names(int folder) {
  std::vector<std::string> names;
  fs::folder_entries(folder, names);
  return names;
}

std::vector<std::string> staged_names() {
  std::string problem;
  const xbase::file_descriptor folder(open_staging_folder(problem));
  // A refused folder looks the same as an empty one to the caller.
  return folder.valid() ? staged_names(folder.get()) : std::vector<std::string>{};
}

}  // namespace qr::sysstate
