#include "catalog/key_lookup.h"

#include <string>

#include "catalog/catalog_codes.h"
#include "foundation/job_key.h"
#include "platform/xbase/expression.h"

namespace qr::catalog {

int find_key_row(table_query& query, catalog_table& t, std::string_view key) {
  if (!t.is_open()) return code::query_not_made;
  const std::string filter = key_filter(key);
  if (filter.empty()) return code::no_row;
  const int rc = query.start(t, filter);
  return rc == code::query_refused ? code::query_not_made : rc;
}

std::string key_filter(std::string_view key) {
  const std::string literal = xbase::quote_literal(key);
  return literal.empty() ? literal : ".NOT.DELETED().AND.REC_ID = " + literal;
}

std::string special_keys_excluded() {
  std::string text;
  for (std::string_view key : {key_pack_marker, key_system_state, key_version, key_no_run})
    text += ".AND.REC_ID # " + xbase::quote_literal(key);
  return text;
}

}  // namespace qr::catalog
