#pragma once
// Error codes of the legacy format library: the reader's error word. 0 is no error; the
// first failure of a run sets the code and every later step stops while it is set.

namespace qr::legacyset {

enum legacy_error : int {
  err_none = 0,
  err_unknown_format = 1,
  err_vendor = 2,
  err_set_range = 3,
  err_compression = 4,
  err_namespace = 5,
  err_not_next_volume = 15,
  err_compiled = 17,
  err_cannot_continue = 18,
  err_no_directory_copy = 22,
  err_key = 25,
  err_archive_name = 27,
  err_read = 28,
};

// The library's text of a code; "" for codes outside the table.
const char* legacy_error_text(int code);

}  // namespace qr::legacyset
