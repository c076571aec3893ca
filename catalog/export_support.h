#pragma once
// Small helpers of the exported functions' bodies.

#include <initializer_list>
#include <string_view>

#include "catalog/catalog_codes.h"

namespace qr::catalog {

// A caller's text; null is empty.
inline std::string_view text_of(const char* text) {
  return text ? std::string_view(text) : std::string_view();
}

// The first failure of steps that all ran.
inline int first_failure(std::initializer_list<int> results) {
  for (int rc : results)
    if (rc != code::success) return rc;
  return code::success;
}

}  // namespace qr::catalog
