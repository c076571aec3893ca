#include "monitor/monitor_app.h"

#include <unistd.h>

#include <string>

#include "control/service_control.h"
#include "monitor/about_dialog.h"
#include "monitor/message_box.h"
#include "monitor/monitor_texts.h"
#include "monitor/progress_window.h"
#include "monitor/registration.h"
#include "monitor/service_stop_plan.h"
#include "monitor/start_switches.h"
#include "monitor/tray_menu.h"
#include "desktop/controls/modal_dialogs.h"
#include "platform/process/program_start.h"
#include "platform/sync/user_object_name.h"

namespace qr::monitor {
namespace {

std::string own_program() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

}  // namespace

bool monitor_app::OnInit() {
  // A modal box (the one that says another tray runs or that the service cannot be reached,
  // a question of the menu, the progress window's Stop), the tray's menu or a pop-up runs a
  // loop of its own that ExitMainLoop does not end: asked to end (a logout, a hang-up), they
  // are ended first, innermost first.
  end_watch_.start();
  // The semaphore is tested first: a registration switch is refused while a tray runs.
  if (single_.create(sync::per_user_name(single_instance_name), 0, 1) ==
      sync::status::already_exists) {
    single_.close();
    message_box::ask(another_instance_text, button_set::ok);
    // Ended by the request, not by its OK: the program ends as asked, with status 0.
    if (!desktop::end_request_watch::asked()) return false;
    CallAfter([this] { ExitMainLoop(); });
    return true;
  }
  switch (scan_switches(command_line_of(argc, argv))) {
    case start_switch::reg_server:
      return register_monitor(own_program()), false;
    case start_switch::unreg_server:
      return unregister_monitor(), false;
    case start_switch::run:
      break;
  }

  hidden_ = new wxFrame(nullptr, wxID_ANY, hidden_window_title);
  SetExitOnFrameDelete(false);
  engine_ = std::make_unique<engine_connection>(control::shared_client());
  tray_ = std::make_unique<tray_icon>(*engine_, [this](int id) { command(id); });

  engine_->connect([this](int r) {
    start_result_ = r;
    if (r != 0) {
      ExitMainLoop();
      return;
    }
    // The service's process and job threads at normal priority.
    _QR_STATUS status{};
    status.pPriority = 32;
    status.tPriority = 0;
    engine_->client().SetPriority(status);
    tray_->show();
  });
  // A connection that failed at once ends the program here; a later failure ends the loop.
  return start_result_ != -1;
}

int monitor_app::OnExit() {
  end_watch_.stop();
  close_progress_window();
  if (tray_) tray_->RemoveIcon();
  tray_.reset();
  engine_.reset();
  if (hidden_) hidden_->Destroy();
  return wxApp::OnExit();
}

void monitor_app::command(int id) {
  switch (id) {
    case command_start_service:
      engine_->connect(nullptr);
      break;
    case command_stop_service:
      stop_service();
      break;
    case command_exit:
      ExitMainLoop();
      break;
    case command_run_desktop:
      run_desktop(true);
      break;
    case command_icon_double_click:
      run_desktop(false);
      break;
    case command_about:
      show_about();
      break;
    case command_display_progress:
      if (engine_->service_up() && engine_->job_in_progress()) open_progress_window(*engine_);
      break;
    default:
      break;
  }
}

void monitor_app::stop_service() {
  control::client& client = engine_->client();
  switch (plan_stop(control::query_service_state(client), engine_->job_in_progress())) {
    case stop_plan::state_unknown:
      return;
    case stop_plan::nothing_to_stop:
      engine_->disconnect();
      return;
    case stop_plan::ask_first:
      if (message_box::ask(stop_running_job_text, button_set::yes_no) != answer_yes) return;
      break;
    case stop_plan::stop_now:
      break;
  }
  const control::hresult result = control::stop_service(client);
  if (result == control::s_ok) {
    engine_->stop_taken();
    engine_->disconnect();
    return;
  }
  // Refused or failed: say so, keep the state, and look again.
  message_box::ask(stop_failed_text(result), button_set::ok, true, box_icon::warning);
  if (control::query_service_state(client) == control::service_state::stopped)
    engine_->disconnect();
}

void monitor_app::run_desktop(bool report_running) {
  sync::semaphore desktop;
  if (desktop.open(sync::per_user_name(desktop_instance_name)) == sync::status::ok) {
    if (report_running) message_box::ask(another_instance_text, button_set::ok, false);
    return;
  }
  // A second request in quick succession would start a second program before the first
  // holds its semaphore.
  const auto now = std::chrono::steady_clock::now();
  if (now - last_desktop_start_ < std::chrono::seconds(1)) return;
  last_desktop_start_ = now;
  const std::string program = own_program();
  proc::start_detached(program.substr(0, program.rfind('/')) + "/quorkeeper", {});
}

void monitor_app::show_about() { about_dialog::open(); }

}  // namespace qr::monitor
