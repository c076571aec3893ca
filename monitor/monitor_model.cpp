/*
 * Holds the tray's decisions that need no window: the menu's state, the switch on the command line
 * and how to go about a stop. The functions work from their arguments alone and keep no state
 * between calls.
 */
#include <cctype>
#include <string>

#include "monitor/monitor_texts.h"
#include "monitor/service_stop_plan.h"
#include "monitor/start_switches.h"
#include "monitor/tray_menu.h"

namespace qr::monitor {

std::string stop_failed_text(int32_t error_code) {
  return "The Backup Service could not be stopped. Error code: " + std::to_string(error_code) +
         ".";
}

tray_menu_state menu_state(bool service_up, bool connected, bool job_in_progress,
                           bool administrator) {
  tray_menu_state s;
  // A service that is up but not connected gets the same menu as one that is down: starting is
  // offered and the other entries keep their defaults.
  if (!(service_up && connected)) {
    s.start_service = true;
    return s;
  }
  s.stop_service = administrator;
  s.display_progress = job_in_progress;
  s.run_desktop = true;
  return s;
}

const char* stop_service_label(bool administrator) {
  return administrator ? "S&top Service" : "S&top Service (administrators only)";
}

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: tolower is undefined for a negative char other than EOF.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// Compares the whole rest of the line after each mark, so a switch matches only at the line's end.
// For "--RegServer" the first rest is "-RegServer", which fails, and the second matches.
start_switch scan_switches(std::string_view line) {
  size_t at = 0;
  while ((at = line.find_first_of("-/", at)) != std::string_view::npos) {
    const std::string_view rest = line.substr(++at);
    if (same_ignoring_case(rest, "UnregServer")) return start_switch::unreg_server;
    if (same_ignoring_case(rest, "RegServer")) return start_switch::reg_server;
    if (same_ignoring_case(rest, "Quiet")) return start_switch::run;
  }
  return start_switch::run;
}

std::string command_line_of(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

// A service still starting is treated as running, so a job in progress is asked about there too.
stop_plan plan_stop(control::service_state state, bool job_in_progress) {
  switch (state) {
    case control::service_state::running:
    case control::service_state::starting:
      return job_in_progress ? stop_plan::ask_first : stop_plan::stop_now;
    case control::service_state::unknown:
      return stop_plan::state_unknown;
    default:
      return stop_plan::nothing_to_stop;
  }
}

}  // namespace qr::monitor
