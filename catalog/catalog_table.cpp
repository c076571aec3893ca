#include "catalog/catalog_table.h"

#include "catalog/catalog_codes.h"
#include "catalog/column_text.h"
#include "platform/xbase/codes.h"

namespace qr::catalog {

int catalog_table::open(const std::filesystem::path& path, const table_definition& def,
                        int open_code, int create_code, bool create, bool* created,
                        xbase::open_access access) {
  close();
  if (created) *created = false;
  def_ = &def;
  if (access == xbase::open_access::read_only) create = false;
  int rc = table_.open(path, def.tags, access);
  // Two openers may find the table missing at once: the one whose create loses opens what the
  // other made.
  for (int attempt = 0; rc == xbase::code::not_found && create && attempt < 2; ++attempt) {
    rc = table_.create(path, def.fields, def.tags);
    if (rc == xbase::code::success) {
      if (created) *created = true;
    } else if (rc == xbase::code::err_exists) {
      rc = table_.open(path, def.tags, access);
    } else {
      table_.close();
      return create_code;
    }
  }
  if (rc != xbase::code::success) {
    table_.close();
    return open_code;
  }
  bind();
  return code::success;
}

void catalog_table::bind() {
  columns_.assign(def_->fields.size(), xbase::code::err_field);
  for (size_t i = 0; i < columns_.size(); ++i)
    columns_[i] = table_.data().field_index(def_->fields[i].name);
}

int catalog_table::close() {
  columns_.assign(def_ ? def_->fields.size() : 0, xbase::code::err_closed);
  return table_.close();
}

std::string catalog_table::trimmed(int c) const {
  std::string value;
  if (text(c, value) != xbase::code::success) return {};
  return std::string(trim_trailing_blanks(value));
}

int64_t catalog_table::integer(int c) const {
  int64_t value = 0;
  data().get_integer(column(c), value);
  return value;
}

std::vector<std::string> catalog_table::column_names(const std::filesystem::path& path) {
  std::vector<std::string> names;
  xbase::table t;
  if (t.open(path) != xbase::code::success) return names;
  for (const xbase::field_info& f : t.layout().fields()) names.push_back(f.name);
  return names;
}

}  // namespace qr::catalog
