#include "catalog/key_lookup.h"

#include <string>

#include "catalog/catalog_codes.h"
#include "platform/xbase/expression.h"

namespace qr::catalog {

int find_key_row(table_query& query, catalog_table& t, std::string_view key) {
  if (!t.is_open()) return code::query_not_made;
  const std::string literal = xbase::quote_literal(key);
  if (literal.empty()) return code::no_row;
  const int rc = query.start(t, ".NOT.DELETED().AND.REC_ID = " + literal);
  return rc == code::query_refused ? code::query_not_made : rc;
}

}  // namespace qr::catalog
