#pragma once
// Finding a recorded path among the live rows of a table that keeps paths with their hash
// (BKPFILES.DBF: tag BF_HASH over FILE_PTH; MEDIA.DBF: tag M_HASH over FILE_PTH). The hash only
// picks the candidates; their paths are compared. A row whose path equals the asked one byte
// for byte wins; otherwise the first (in tag order) that equals it ignoring the case of a-z.
// Letter case is so ignored for lookups, yet two recorded paths that differ only in case
// (distinct folders on a case-sensitive file system) each find their own row.

#include <cstdint>
#include <string_view>

#include "catalog/catalog_table.h"

namespace qr::catalog {

struct path_match {
  uint32_t recno = 0;  // 0: no row holds the path
  bool exact = false;
};

// Moves the table's handle. code::success (with or without a match) or the engine's failure.
int find_path(catalog_table& t, std::string_view hash_tag, int path_column, std::string_view path,
              path_match& out);

}  // namespace qr::catalog
