#pragma once
// The files that make a program a system service reachable on the system bus: its systemd
// unit, its D-Bus activation file (so that a client's first call starts it) and its bus
// policy (who may own its name and call it). They are written under an install root, "/" on
// a real system; QR_INSTALL_ROOT points it elsewhere (tests, package builds). Their texts
// come from the templates in platform/service/templates, which the install rules use too.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/service/service_manager.h"

namespace qr::service {

struct service_identity {
  std::string unit_name;      // "qrhost.service"
  std::string bus_name;       // the well-known name the service owns
  std::string description;
  std::filesystem::path program;  // absolute path of the executable
  std::string program_home;       // QR_HOME of the service
  std::string users_group;        // members may call the service
  std::string prompt_interface;   // the clients' sink interface the service calls
  std::chrono::seconds start_wait = default_start_wait;  // the unit's start timeout
};

// The install root: QR_INSTALL_ROOT when set, else "/".
std::filesystem::path install_root();

// Where each file goes, below the root.
std::filesystem::path unit_file(const service_identity& s);
std::filesystem::path activation_file(const service_identity& s);
std::filesystem::path policy_file(const service_identity& s);

// A template's text with each "@NAME@" of `s` filled in.
std::string fill_template(const std::string& text, const service_identity& s, bool as_service);

// The files' texts.
std::string unit_text(const service_identity& s);
// As a service, the bus asks systemd to start the unit; else it runs the program itself.
std::string activation_text(const service_identity& s, bool as_service);
std::string policy_text(const service_identity& s);

// Writes all three (replacing earlier ones); `as_service` false writes only the activation
// and policy files (a server the bus starts on demand, without a unit of its own) and removes
// a unit. False when a file could not be written.
bool install(const service_identity& s, bool as_service);
// Removes all three; files already gone are no failure.
bool uninstall(const service_identity& s);

}  // namespace qr::service
