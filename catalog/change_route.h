#pragma once
// This process's route for the catalogue's changes (SetCatalogChangeRoute): a program whose
// user may not write the shared tables (a member's desktop program) opens what it reads
// read-only and hands every change to the service instead of making it.

#include <cstddef>
#include <cstring>
#include <string_view>

#include "catalog/catalog_records.h"
#include "platform/xbase/file_io.h"

namespace qr::catalog {

// Whether a route is set.
bool routed();
// How the desktop program's side opens its tables: read-only in a routed process.
xbase::open_access desktop_access();
// Hands `change` to the route: the result the service gave back (change.RESULT),
// code::refused, or code::not_delivered (also when no route is set).
int send_change(CatalogChange& change);
// The same for a change that takes no argument.
int send_change(int32_t action);

// Copies `text` into a field of a change, terminated; false (the field left empty) when it
// does not fit.
template <size_t N>
bool put_change_text(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  if (text.size() >= N) return false;
  if (!text.empty()) std::memcpy(field, text.data(), text.size());
  return true;
}

// A field of a change as text, up to its terminator or its end.
template <size_t N>
std::string_view change_text(const char (&field)[N]) {
  return std::string_view(field, ::strnlen(field, N));
}

}  // namespace qr::catalog
