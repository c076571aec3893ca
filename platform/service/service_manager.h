#pragma once
// The service manager's side of a service: systemd (a Type=notify unit) is told when the
// service is ready and when it stops, and reports go to the system journal, or to stderr
// where there is no journal (a service started by hand, a test).

#include <string_view>

namespace qr::service {

// "READY=1" and "STOPPING=1" to the manager's NOTIFY_SOCKET; nothing without one.
void notify_ready();
void notify_stopping();

enum class report_kind { information, warning, error };

// One line to the journal (or stderr).
void report(report_kind kind, std::string_view text);

}  // namespace qr::service
