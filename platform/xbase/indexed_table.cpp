#include "platform/xbase/indexed_table.h"

#include "platform/xbase/codes.h"

namespace qr::xbase {

int indexed_table::create(const std::filesystem::path& path, std::span<const field_def> fields,
                          std::span<const tag_def> tags, create_options options) {
  close();
  record_layout layout;
  int rc = record_layout::from_definitions(fields, layout);
  if (rc != code::success) return rc;
  options.structural_index = true;
  auto more = std::move(options.make_companions);
  options.make_companions = [&](const std::filesystem::path& p) {
    int r = compound_index::create_file(p, layout, tags);
    return r == code::success && more ? more(p) : r;
  };
  if ((rc = table_.create(path, fields, options)) != code::success) return rc;
  if ((rc = index_.open(table_, tags)) != code::success) table_.close();
  return rc;
}

int indexed_table::open(const std::filesystem::path& path, std::span<const tag_def> tags,
                        open_access access) {
  close();
  int rc = table_.open(path, access);
  if (rc != code::success) return rc;
  if ((rc = index_.open(table_, tags)) != code::success) table_.close();
  return rc;
}

int indexed_table::close() {
  // The table first: its last write and unlock still report to the index.
  int rc = table_.close();
  const int index_rc = index_.close();
  return rc != code::success ? rc : index_rc;
}

}  // namespace qr::xbase
