/*
 * Opens the engine over the control connection and fills the session's status, device and plug-in
 * records. connect() runs its calls in a fixed order through step(), which turns the first failure
 * into the error text and ends the attempt.
 */
#include "desktop/app/engine_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/bus_names.h"

namespace qr::desktop {

engine_session::engine_session(control::client& connection) : connection_(connection) {}

bool engine_session::step(control::hresult result, const char* call) {
  if (result == control::s_ok) return true;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", unsigned(result));
  const std::string& message = connection_.last_error();
  error_ = std::string(call) + " failed (" + code + ")" + (message.empty() ? "" : ": " + message);
  opened_ = false;
  return false;
}

bool engine_session::connect(const std::string& home) {
  if (opened_) {
    // Probes into a copy, so a failed call leaves the last good status untouched.
    _QR_STATUS probe = status;
    if (connection_.GetStatus(probe) == control::s_ok) {
      status = probe;
      return true;
    }
    opened_ = false;
  }
  error_.clear();
  if (!connection_.connected() && !connection_.connect()) {
    const char* address = std::getenv(control::bus_address_variable);
    error_ = std::string("The bus could not be reached (") +
             (address && *address ? address : "the system bus") + ").";
    return false;
  }
  _QR_ENVIRONMENT environment{};
  // The record starts zeroed and the last byte is never written, so an overlong path is cut but
  // still ends in NUL.
  std::strncpy(environment.homeDir, home.c_str(), sizeof environment.homeDir - 1);
  if (!step(connection_.Open(environment), "Open")) return false;
  if (!step(connection_.GetStatus(status), "GetStatus")) return false;
  if (!step(connection_.GetDevices(devices), "GetDevices")) return false;
  if (!step(connection_.PluginQuery(plugins), "PluginQuery")) return false;
  // Set only after all four calls succeeded; records filled before a failure keep their new
  // content.
  opened_ = true;
  return true;
}

int engine_session::IsJobInProgress() {
  connection_.GetStatus(status);
  return status.JobInProgress;
}

}  // namespace qr::desktop
