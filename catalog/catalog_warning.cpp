#include "catalog/catalog_warning.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "catalog/column_text.h"

namespace qr::catalog {
namespace {

std::atomic<warning_handler> installed{nullptr};

}  // namespace

void set_warning_handler(warning_handler handler) { installed.store(handler); }

void warn(std::string_view text) {
  const std::string line(text);
  if (const warning_handler handler = installed.load()) {
    handler(line.c_str());
    return;
  }
  std::fprintf(stderr, "QrCatalog: WARNING: %s\n", line.c_str());
}

int64_t clamp_for_column(const table_definition& t, int c, int64_t value, std::string_view what) {
  const int64_t stored = clamp_to_width(value, t.fields[size_t(c)].length);
  if (stored != value)
    warn(std::string(what) + " " + std::to_string(value) + " does not fit its column; " +
         std::to_string(stored) + " is stored");
  return stored;
}

}  // namespace qr::catalog
