/*
 * Makes the process's one shared state at the first get(); members initialise in declaration
 * order, so link can use engine and program_folder already made.
 */
#include "desktop/app/window/desktop_state.h"

#include "control/desktop_objects.h"
#include "desktop/app/program_start.h"
#include "platform/fs/special_folders.h"

namespace qr::desktop {

desktop_state::desktop_state()
    : program_folder(fs::program_folder_host()),
      engine(control::shared_client()),
      link(engine, sibling_program(control::monitor_program_name), program_folder) {}

desktop_state& desktop_state::get() {
  static desktop_state state;
  return state;
}

}  // namespace qr::desktop
