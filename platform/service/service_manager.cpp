/*
 * Passes a service's state to systemd and its messages to the journal, with stderr as the
 * fallback. It keeps no state of its own.
 */
#include "platform/service/service_manager.h"

#include <syslog.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qr::service {
namespace {

constexpr char journal_socket[] = "/run/systemd/journal/socket";

int priority_of(report_kind kind) {
  switch (kind) {
    case report_kind::error:
      return LOG_ERR;
    case report_kind::warning:
      return LOG_WARNING;
    default:
      return LOG_INFO;
  }
}

}  // namespace

void notify_ready() { sd_notify(0, "READY=1"); }
void notify_stopping() { sd_notify(0, "STOPPING=1"); }

std::chrono::seconds start_wait(const char* value) {
  if (value == nullptr) return default_start_wait;
  // strtol sets errno on overflow but does not clear it on success. "45s" gives 45, "abc" gives 0
  // and so the default, and "3000000000" is cut to INT_MAX, which still fits when turned into
  // microseconds.
  errno = 0;
  const long seconds = std::strtol(value, nullptr, 10);
  if (seconds <= 0) return default_start_wait;
  return std::chrono::seconds(errno == ERANGE || seconds > INT_MAX ? INT_MAX : seconds);
}

std::chrono::seconds start_wait() { return start_wait(std::getenv("QrMaxSvcWait")); }

void notify_start_pending(std::chrono::seconds wait) {
  const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(wait);
  sd_notify(0, ("EXTEND_TIMEOUT_USEC=" + std::to_string(microseconds.count())).c_str());
}

void report(report_kind kind, std::string_view text) {
  const std::string line(text);
  // The socket is tested first because sd_journal_print also reports success when no journal runs,
  // and the line would be lost. Passing the text through "%s" keeps percent signs in it literal.
  if (::access(journal_socket, W_OK) == 0 &&
      sd_journal_print(priority_of(kind), "%s", line.c_str()) >= 0)
    return;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace qr::service
