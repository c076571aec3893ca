#include "foundation/trace_line.h"

#include <cstdio>

namespace qr {

std::string trace_line_text(const std::tm& local, std::string_view message) {
  std::tm dial = local;
  const bool afternoon = local.tm_hour > 12;
  if (afternoon) dial.tm_hour -= 12;
  if (dial.tm_hour == 0) dial.tm_hour = 12;
  char when[64];
  ::asctime_r(&dial, when);
  char line[64];
  std::snprintf(line, sizeof line, "%.19s %s: ", when, afternoon ? "PM" : "AM");
  return std::string(line).append(message).append("\n");
}

}  // namespace qr
