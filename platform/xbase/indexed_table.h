#pragma once
// A table with its structural compound index: the form in which the catalogue, selection and
// schedule tables are created and opened. Writes go through data() (the index follows every
// row written there); seeks and relations use index().

#include <filesystem>
#include <span>

#include "platform/xbase/compound_index.h"
#include "platform/xbase/field_def.h"
#include "platform/xbase/table.h"

namespace qr::xbase {

class indexed_table {
 public:
  indexed_table() = default;
  ~indexed_table() { close(); }
  indexed_table(const indexed_table&) = delete;
  indexed_table& operator=(const indexed_table&) = delete;

  // Creates the table and its index with `tags` (and the further options given) and opens
  // both. Codes of table::create, and code::err_definition for a bad tag.
  int create(const std::filesystem::path& path, std::span<const field_def> fields,
             std::span<const tag_def> tags, create_options options = {});
  // Opens the table and its index, which must hold `tags` (a missing, damaged or different
  // index is rebuilt with them; a read-only handle reads such an index from a copy of the
  // keys instead). Codes of table::open and compound_index::open.
  int open(const std::filesystem::path& path, std::span<const tag_def> tags,
           open_access access = open_access::read_write);
  // Closes the table (writing what is pending) and its index.
  int close();
  bool is_open() const { return table_.is_open(); }

  table& data() { return table_; }
  const table& data() const { return table_; }
  compound_index& index() { return index_; }

 private:
  compound_index index_;
  table table_;
};

}  // namespace qr::xbase
