#include "catalog/table_query.h"

#include "catalog/catalog_codes.h"
#include "platform/xbase/codes.h"

namespace qr::catalog {

int table_query::make(catalog_table& t, std::string_view filter, std::string_view sort) {
  free();
  if (!t.is_open() || relation_.init(t.data(), &t.index()) != xbase::code::success)
    return code::query_not_made;
  if (relation_.set_query(filter) != xbase::code::success ||
      relation_.set_sort(sort) != xbase::code::success) {
    relation_.free();
    return code::query_refused;
  }
  table_ = &t;
  active_ = true;
  return code::success;
}

int table_query::start(catalog_table& t, std::string_view filter, std::string_view sort) {
  int rc = make(t, filter, sort);
  if (rc != code::success) return rc;
  rc = top();
  if (rc == xbase::code::success) return code::row_found;
  if (rc == xbase::code::eof) return code::no_row;
  free();
  return code::query_not_made;
}

int table_query::top() { return active_ ? relation_.top() : xbase::code::err_record; }

int table_query::skip() { return active_ ? relation_.skip(1) : xbase::code::err_record; }

void table_query::free() {
  relation_.free();
  table_ = nullptr;
  active_ = false;
}

}  // namespace qr::catalog
