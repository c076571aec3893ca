#pragma once
// The desktop program's connection to the engine through the control interface, and its
// copies of the engine's records: the status (`EngineStatus`), the device list
// (`EngineDevices`) and the plug-in list (`EnginePlugins`), which the views read.
//
// A connection counts only when every call of it succeeded: Open, GetStatus, GetDevices and
// PluginQuery must each answer S_OK. Any other answer (the engine not yet initialised, an
// access-denied refusal, a bus failure) is a failed connection, and error() keeps the bus's
// message for the user.
//
// Used from the user-interface thread only; each call waits for the service no longer than the
// connection's call timeout.

#include <string>

#include "control/control_client.h"
#include "control/control_records.h"

namespace qr::desktop {

class engine_session {
 public:
  explicit engine_session(control::client& connection);

  // True at once (after one GetStatus) when an opened connection still answers; otherwise
  // connects to the bus when needed and opens the engine with `home` as the program folder,
  // then fills the three records. False when any step failed (error() says why).
  bool connect(const std::string& home);
  bool opened() const { return opened_; }
  // Forgets the opened state: the next connect() opens the engine again.
  void forget() { opened_ = false; }

  // GetStatus into the status record; its JobInProgress. A failed call leaves the record as
  // it was and answers what it held.
  int IsJobInProgress();

  const std::string& error() const { return error_; }
  control::client& client() { return connection_; }

  _QR_STATUS status{};
  _QR_DEVICES devices{};
  _QR_PLUGINS plugins{};

 private:
  bool step(control::hresult result, const char* call);

  control::client& connection_;
  bool opened_ = false;
  std::string error_;
};

}  // namespace qr::desktop
