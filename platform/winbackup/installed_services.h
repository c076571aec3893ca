#pragma once
// The service control manager's list of installed services, as the emulated provider
// "services" keeps it: a service is installed when a file of its name lies in the provider
// folder. A fault "OpenService" makes every question fail (answered as not installed).

#include <string_view>

namespace qr::winbackup {

inline constexpr char services_provider[] = "services";

bool service_installed(std::string_view name);

}  // namespace qr::winbackup
