#pragma once
// Warnings of the catalogue: things it did in place of refusing a caller (a number stored as
// the largest its column holds). They go to the handler the process installed (the engine
// passes them to its job log), else to the standard error stream, which the service's journal
// keeps.

#include <string_view>

#include "catalog/catalog_table.h"

namespace qr::catalog {

// Hands `text` (one line, without its line end) to the handler.
void warn(std::string_view text);

// The handler, or null for the standard error stream. It is called with the catalogue's
// lock held and must not call back into the catalogue.
using warning_handler = void (*)(const char* text);
void set_warning_handler(warning_handler handler);

// `value` brought into the range the column `c` of `t`'s definition can hold (its width in
// decimal digits, a minus sign counting as one); when it had to be changed, a warning names
// `what` (the table and column), the value and what is stored instead.
int64_t clamp_for_column(const table_definition& t, int c, int64_t value, std::string_view what);

}  // namespace qr::catalog
