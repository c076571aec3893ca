#include "desktop/app/program_start.h"

#include "platform/fs/special_folders.h"
#include "platform/process/program_start.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"

namespace qr::desktop {

start_result StartProcessUnlessRunning(std::string_view semaphore_name, const std::string& program,
                                       const std::vector<std::string>& args) {
  sync::semaphore running;
  if (sync::succeeded(running.open(sync::per_user_name(semaphore_name))))
    return start_result::already_running;
  return proc::start_detached(program, args) > 0 ? start_result::started : start_result::failed;
}

std::string sibling_program(std::string_view name) {
  const std::string self = fs::program_file_host();
  return self.substr(0, self.rfind('/') + 1) + std::string(name);
}

}  // namespace qr::desktop
