#pragma once
// What the window tests that reach the harness's service set up before their windows: the
// user's tray as far as a job start looks for it, the desktop's engine connection, the
// catalogue's tables of the program folder (read, and changed through the service, as the
// program does) and the selection tables in a folder of the test's own. Each test then fills
// its own data and options.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalog/qrcatalog.h"
#include "control/desktop_objects.h"
#include "desktop/app/catalog_route.h"
#include "desktop/app/window/desktop_state.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"
#include "selection/qrselection.h"

namespace qr::desktop::harness_service {

// The program folder (QR_HOME) and the folder drive C: stands for.
inline std::string harness_home() { return std::getenv("QR_HOME"); }
inline std::string harness_drives() {
  return std::string(std::getenv("QR_HARNESS_STATE")) + "/drives";
}

// The catalogue's folder as the tables take it: the program folder's "Data", a Windows path.
inline std::string catalogue_folder() {
  std::u16string program;
  fs::program_folder(program);
  return fs::to_utf8(program) + "\\Data";
}

// A job start asks whether the user's tray runs and is ready, and starts one otherwise: the
// tests hold the tray's single-instance semaphore and its ready event instead.
class tray_stand_in {
 public:
  tray_stand_in() {
    running_.create(sync::per_user_name(control::monitor_instance_name), 1, 1);
    ready_.create(sync::per_user_name(control::ctrl_init_event_name), sync::reset_mode::manual,
                  false);
  }

 private:
  sync::semaphore running_;
  sync::event ready_;
};

// Connects the desktop's engine session and, with `tables`, opens the catalogue's tables and
// the selection tables, which live in `state_folder` (a folder on drive C:, as the user's
// state folder is), with the backup table emptied.
inline ::testing::AssertionResult open_service_session(const std::string& state_folder,
                                                       bool tables = true) {
  desktop_state& state = desktop_state::get();
  if (!state.engine.opened() && !state.engine.connect(state.program_folder))
    return ::testing::AssertionFailure() << "no engine: " << state.engine.error();
  if (!tables) return ::testing::AssertionSuccess();
  // As the program does: the tables are read, and changed through the service.
  route_catalog_changes(state.engine.client());
  OpenDB();
  if (OpenTablesUI(catalogue_folder().c_str()) != 0)
    return ::testing::AssertionFailure() << "the catalogue's tables do not open";
  std::filesystem::create_directories(state_folder);
  ::setenv("XDG_STATE_HOME", state_folder.c_str(), 1);
  if (selection::OpenCheckboxTable("C:\\unused") != 0)
    return ::testing::AssertionFailure() << "the selection tables do not open";
  selection::ClearTable(0);
  return ::testing::AssertionSuccess();
}

}  // namespace qr::desktop::harness_service
