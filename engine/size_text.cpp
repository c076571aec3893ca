/*
 * Words a byte count for people, picking the unit by threshold before it divides.
 */
#include "engine/size_text.h"

#include <cstdio>

namespace qr::engine {
namespace {
constexpr int64_t gigabyte_threshold = 1020054733;  // 0.95 GB
constexpr int64_t megabyte_threshold = 996148;      // 0.95 MB
}  // namespace

std::string size_text(int64_t bytes) {
  char text[64];
  // A float keeps 24 significant bits: 1020054733 becomes 1020054720, just under 0.95 GB, and so
  // prints as 0.9.
  const float value = static_cast<float>(bytes);
  if (bytes >= gigabyte_threshold)
    std::snprintf(text, sizeof text, "%.1fGB", static_cast<double>(value / 1073741824.0f));
  else if (bytes >= megabyte_threshold)
    std::snprintf(text, sizeof text, "%.1fMB", static_cast<double>(value / 1048576.0f));
  else
    std::snprintf(text, sizeof text, "%lldKB", static_cast<long long>(bytes / 1024));
  return text;
}

}  // namespace qr::engine
