#include "devices/eject_volume.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

#include "devices/device_codes.h"
#include "foundation/registry_values.h"
#include "platform/fs/drive_map.h"
#include "platform/security/thread_identity.h"

extern char** environ;

namespace qr::dev {
namespace {

int run_eject_command(const std::string& command, const std::string& folder) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string w; in >> w;) words.push_back(w);
  words.push_back(folder);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return eject_failed;
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != pid) return eject_failed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? eject_ok : eject_failed;
}

}  // namespace

int eject_volume(const unistr& path) {
  if (path.empty()) return eject_failed;
  // A drive is the service's: its command runs with the service's ids, never with a job
  // user's effective ids beside the service's real ones (a mix the program could turn into
  // root's rights, and the user could not have run it with anyway).
  const sec::service_scope as_service;
  fs::drive_entry drive;
  if (!fs::find_drive(path[0], drive) || !drive.is_removable()) return eject_failed;
  const std::string command =
      registry_read_value(unistr(eject_settings_key), eject_command_value).str();
  if (command.find_first_not_of(" \t") == std::string::npos)
    return fs::set_medium_present(drive.letter, false) ? eject_ok : eject_failed;
  return run_eject_command(command, drive.folder);
}

}  // namespace qr::dev
