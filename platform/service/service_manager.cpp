#include "platform/service/service_manager.h"

#include <syslog.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>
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

void report(report_kind kind, std::string_view text) {
  const std::string line(text);
  if (::access(journal_socket, W_OK) == 0 &&
      sd_journal_print(priority_of(kind), "%s", line.c_str()) >= 0)
    return;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace qr::service
