/*
 * Chooses between two routes on each call: systemd over the system bus, or the client connection
 * the caller passes in. On the systemd route a call opens its own bus connection, makes one
 * request, reads the outcome and closes the connection again, so nothing is kept between calls. A
 * bus that cannot be opened gives the unknown state, or E_FAIL for a stop.
 */
#include "control/service_control.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "control/bus_names.h"

namespace qr::control {
namespace {

constexpr char systemd_name[] = "org.freedesktop.systemd1";
constexpr char systemd_path[] = "/org/freedesktop/systemd1";
constexpr char manager_interface[] = "org.freedesktop.systemd1.Manager";
constexpr char unit_interface[] = "org.freedesktop.systemd1.Unit";

// The unit's object path: systemd escapes every byte outside [A-Za-z0-9] as _xx.
std::string unit_path(const char* unit) {
  std::string path = std::string(systemd_path) + "/unit/";
  for (const char* c = unit; *c; ++c) {
    // Unsigned, so that a byte above 127 cannot give a negative index into the digits below.
    const unsigned char b = static_cast<unsigned char>(*c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
      path += char(b);
    } else {
      static const char hex[] = "0123456789abcdef";
      // A dot, 0x2e, becomes _2e, so "a.b" gives "a_2eb"; a D-Bus object path may not hold the dot
      // itself.
      path += '_';
      path += hex[b >> 4];
      path += hex[b & 15];
    }
  }
  return path;
}

// A failed unit counts as stopped, and a state not listed, the empty text included, as unknown.
service_state from_active_state(const std::string& state) {
  if (state == "active" || state == "reloading") return service_state::running;
  if (state == "activating") return service_state::starting;
  if (state == "deactivating") return service_state::stopping;
  if (state == "inactive" || state == "failed") return service_state::stopped;
  return service_state::unknown;
}

}  // namespace

bool systemd_manages_service() {
  const char* address = std::getenv(bus_address_variable);
  // An empty variable counts as unset. sd_booted returns a negative number on failure, so only a
  // positive answer counts.
  return (!address || !*address) && sd_booted() > 0;
}

service_state query_service_state(client& connection) {
  if (systemd_manages_service()) {
    sd_bus* system = nullptr;
    if (sd_bus_open_system(&system) < 0) return service_state::unknown;
    sd_bus_error e = SD_BUS_ERROR_NULL;
    char* state = nullptr;
    const int rc = sd_bus_get_property_string(system, systemd_name,
                                              unit_path(service_unit).c_str(), unit_interface,
                                              "ActiveState", &e, &state);
    // Worked out before the state text is freed, since the comparison reads it.
    const service_state result =
        rc < 0 ? service_state::unknown : from_active_state(state ? state : "");
    std::free(state);
    sd_bus_error_free(&e);
    sd_bus_flush_close_unref(system);
    return result;
  }
  // An answer other than 1 or 0 gives unknown, so a failed question is not shown as a stopped
  // service.
  switch (connection.service_present()) {
    case 1:
      return service_state::running;
    case 0:
      return service_state::stopped;
    default:
      return service_state::unknown;
  }
}

hresult stop_service(client& connection) {
  if (!systemd_manages_service()) return connection.Close(0);
  sd_bus* system = nullptr;
  if (sd_bus_open_system(&system) < 0) return e_fail;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  // A reply means that systemd queued the stop job, not that the unit has ended.
  const int rc = sd_bus_call_method(system, systemd_name, systemd_path, manager_interface,
                                    "StopUnit", &e, nullptr, "ss", service_unit, "replace");
  // Read from the error before it is freed; its name may be null, so that is checked before
  // strstr.
  const hresult result =
      rc >= 0 ? s_ok
      : sd_bus_error_has_name(&e, SD_BUS_ERROR_ACCESS_DENIED) ||
              (e.name && std::strstr(e.name, "InteractiveAuthorizationRequired"))
          ? e_accessdenied
          : e_fail;
  sd_bus_error_free(&e);
  sd_bus_flush_close_unref(system);
  return result;
}

}  // namespace qr::control
