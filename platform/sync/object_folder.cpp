#include "platform/sync/object_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/user_account.h"
#include "platform/sync/folder_handle.h"
#include "platform/sync/owner/process_objects.h"

namespace qr::sync {
namespace {

constexpr char default_service_folder[] = "/run/quorkeeper";
constexpr char service_what[] = "the folder of the service's named objects";
constexpr char own_what[] = "the folder of this user's named objects";

// XDG_RUNTIME_DIR when it is the user's own and nobody else may write it.
const char* own_runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime == nullptr || runtime[0] != '/' || ::stat(runtime, &st) != 0) return nullptr;
  const bool own = S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
  return own ? runtime : nullptr;
}

// The home the user database gives the effective user: neither $HOME nor another user's
// settings decide where a process's objects go.
std::string user_home() {
  const std::optional<os::user_account> account = os::user_account_of(::geteuid());
  return account && account->home.starts_with('/') ? account->home : std::string();
}

}  // namespace

namespace detail {

folder_place place_of(object_home home) {
  folder_place place;
  const std::string served = served_folder();
  if (home == object_home::service || !served.empty()) {
    place.base = served.empty() ? service_object_folder() : served;
    place.what = service_what;
    place.service = true;
    return place;
  }
  place.what = own_what;
  if (const char* runtime = own_runtime_folder()) {
    place.base = runtime;
    place.below = "quorkeeper";
  } else {
    // A user without a home has no such folder (and a message names it "~/...").
    const std::string user = user_home();
    place.base = user.empty() ? "~" : user;
    place.below = ".cache/quorkeeper/objects";
  }
  return place;
}

}  // namespace detail

std::string service_object_folder() {
  const char* chosen = std::getenv("QR_SERVICE_OBJECTS");
  return chosen && *chosen ? chosen : default_service_folder;
}

std::string own_object_folder() { return detail::place_of(object_home::own).path(); }

std::string serve_objects() {
  const detail::folder_place place{service_object_folder(), "", service_what, true};
  if (::mkdir(place.base.c_str(), 0755) != 0 && errno != EEXIST)
    return place.what + ", " + place.base + ", cannot be made: " + std::strerror(errno);
  std::shared_ptr<detail::object_folder> folder;
  std::string problem;
  if (detail::open_folder_at(place, detail::folder_use::write, folder, &problem) != status::ok)
    return problem;
  struct stat st {};
  // The users' programs reach the objects the service lets them watch through it.
  if (::fstat(folder->fd(), &st) != 0 ||
      ((st.st_mode & 07777) != 0755 && ::fchmod(folder->fd(), 0755) != 0))
    return place.what + ", " + place.base + ", cannot be opened to its users: " +
           std::strerror(errno);
  detail::serve_from(place.base, ::geteuid());
  return {};
}

std::string object_folder_problem(object_home home) {
  std::shared_ptr<detail::object_folder> folder;
  std::string problem;
  const detail::folder_use use =
      home == object_home::own ? detail::folder_use::write : detail::folder_use::read;
  detail::as_process_owner([&] { detail::open_folder(home, use, folder, &problem); });
  return problem;
}

}  // namespace qr::sync
