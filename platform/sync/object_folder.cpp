#include "platform/sync/object_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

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
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0 ? runtime
                                                                                   : nullptr;
}

// The home the user database gives the effective user: neither $HOME nor another user's
// settings decide where a process's objects go.
std::string user_home() {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !entry.pw_dir || entry.pw_dir[0] != '/')
    return {};
  return entry.pw_dir;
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
    place.base = user_home();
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
  const std::string path = service_object_folder();
  const std::string named = std::string(service_what) + ", " + path + ", ";
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    return named + "cannot be made: " + std::strerror(errno);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return named + (errno == ELOOP || errno == ENOTDIR ? std::string("is no folder of its own "
                                                                     "(a link or a file)")
                                                       : "cannot be opened: " +
                                                             std::string(std::strerror(errno)));
  }
  struct stat st {};
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = named + "cannot be read: " + std::strerror(errno);
  } else if (st.st_uid != ::geteuid()) {
    problem = named + "belongs to uid " + std::to_string(st.st_uid) + ", not to the service (uid " +
              std::to_string(::geteuid()) + ")";
  } else if ((st.st_mode & 022) != 0) {
    problem = named + "may be written by its group or by other users, who could make names there";
  } else if ((st.st_mode & 07777) != 0755 && ::fchmod(fd, 0755) != 0) {
    // The users' programs reach the objects the service lets them watch through it.
    problem = named + "cannot be opened to its users: " + std::strerror(errno);
  }
  ::close(fd);
  if (problem.empty()) detail::serve_from(path, ::geteuid());
  return problem;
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
