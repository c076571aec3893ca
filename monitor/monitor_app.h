#pragma once
// QrMonitor's application object: one per user's desktop (the per-user semaphore
// "QrQrMonitor"), with the hidden window titled "QrQrMonitor", the engine connection and the
// tray icon, and the menu's commands.

#include <chrono>
#include <memory>

#include <wx/app.h>
#include <wx/frame.h>
#include "control/desktop_objects.h"
#include "desktop/controls/modal_dialogs.h"
#include "monitor/engine_connection.h"
#include "monitor/tray_icon.h"
#include "platform/sync/semaphore.h"

namespace qr::monitor {

inline constexpr const char* single_instance_name = control::monitor_instance_name;
inline constexpr const char* hidden_window_title = control::monitor_instance_name;
using control::desktop_instance_name;

class monitor_app : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;

  void command(int id);

 private:
  void stop_service();
  void run_desktop(bool report_running);
  void show_about();

  sync::semaphore single_;
  wxFrame* hidden_ = nullptr;
  std::unique_ptr<engine_connection> engine_;
  std::unique_ptr<tray_icon> tray_;
  desktop::end_request_watch end_watch_{[this] {
    if (!IsMainLoopRunning()) return false;
    ExitMainLoop();
    return true;
  }};
  std::chrono::steady_clock::time_point last_desktop_start_{};
  int start_result_ = 1;  // 1 while the first connection waits for the service
};

}  // namespace qr::monitor
