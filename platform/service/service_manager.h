#pragma once
// The service manager's side of a service: systemd (a Type=notify unit) is told when the
// service is ready and when it stops, and reports go to the system journal, or to stderr
// where there is no journal (a service started by hand, a test).

#include <chrono>
#include <string_view>

namespace qr::service {

// "READY=1" and "STOPPING=1" to the manager's NOTIFY_SOCKET; nothing without one.
void notify_ready();
void notify_stopping();

// The start's wait hint: how long the manager waits for the next word of a starting service.
// 30 seconds, or the whole seconds of the environment variable "QrMaxSvcWait" read as a decimal
// number (what follows the digits is ignored). A value that is no positive number keeps 30
// seconds: a wait of nothing would end every start at once.
inline constexpr std::chrono::seconds default_start_wait{30};
std::chrono::seconds start_wait(const char* value);
std::chrono::seconds start_wait();  // from the environment
// "EXTEND_TIMEOUT_USEC=" `wait` to the manager: the start goes on, and its next word (the next
// step's, or READY=1) comes within `wait`. A unit's TimeoutStartSec only bounds the time to
// the first word, so a start that takes long is not ended while it still makes progress.
void notify_start_pending(std::chrono::seconds wait);

enum class report_kind { information, warning, error };

// One line to the journal (or stderr).
void report(report_kind kind, std::string_view text);

}  // namespace qr::service
