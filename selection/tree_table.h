#pragma once
// One open selection table: an xBase table with its structural index, created empty from its
// definition when missing, columns bound by name (tree_definitions.h). Lookups go through
// the tags: a key's rows come in record order, so "the first row in record order" is the
// first entry of its key.
//
// Paths are compared as the selection compares them: a row whose path equals the asked one
// byte for byte wins; otherwise, for lookups, the first (in record order) that equals it
// ignoring the case of a-z. Insertions match exactly only, so two files whose names differ
// only in case keep two rows.
//
// Used under the library's lock (selection_state.h), one thread at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/indexed_table.h"
#include "selection/hold_rows.h"
#include "selection/tree_definitions.h"
#include "selection/tree_row.h"

namespace qr::selection {

class tree_table {
 public:
  // Opens the table, or creates it when its file is missing: code::success, open_code or
  // create_code (nothing stays open then).
  int open(const std::filesystem::path& path, const table_definition& def, int open_code,
           int create_code);
  int close();
  bool is_open() const { return table_.is_open(); }
  const table_definition* definition() const { return def_; }
  const std::filesystem::path& path() const { return path_; }
  // The restore tree has no alias handles.
  bool has_alias() const { return column(aliashitem) >= 0; }

  xbase::table& data() { return table_.data(); }
  xbase::compound_index& index() { return table_.index(); }

  int column(int c) const { return size_t(c) < columns_.size() ? columns_[size_t(c)] : -1; }

  // The current row.
  int64_t integer(int c) const;
  std::string text(int c) const;     // as stored (a memo's whole text)
  std::string trimmed(int c) const;  // trailing blanks dropped
  // Writes the column when the table has it; code::success or the engine's failure.
  int set(int c, int64_t value);
  int set_text(int c, std::string_view value);

  // Makes the row current and reads its numbers.
  int read(uint32_t recno, tree_row& out);
  // Reads the numbers of many rows without moving, neighbouring rows in one read each: the
  // whole-tree operations read hundreds of thousands of rows, and one system call and one row
  // buffer per row was most of their time. The rows come in the order given (deleted ones
  // marked); `each` gives false to stop early.
  int read_each(const std::vector<uint32_t>& recnos,
                const std::function<bool(const tree_row&)>& each);
  // The same with each row's image, for its texts (texts_in).
  using image_visit = std::function<bool(const tree_row&, std::span<const uint8_t> image)>;
  int read_images(const std::vector<uint32_t>& recnos, const image_visit& each);
  // A column of images read_images gave (kept by the caller), as text() gives it for the
  // current row; memo texts near each other in the file are read together.
  int texts_in(const std::vector<std::vector<uint8_t>>& images, int c,
               std::vector<std::string>& out) const;
  // The same into a list.
  int read_all(const std::vector<uint32_t>& recnos, std::vector<tree_row>& out);
  int go(uint32_t recno) { return data().go(recno); }

  // The live rows whose key in `tag` is the number, in record order.
  int rows_with(std::string_view tag, int64_t number, std::vector<uint32_t>& out);
  // The same for several numbers, merged into record order.
  int rows_with_any(std::string_view tag, std::initializer_list<int64_t> numbers,
                    std::vector<uint32_t>& out);
  // The rows whose key in `tag_a` is `a` and in `tag_b` is `b` (deleted ones too), in record
  // order, at most `limit`: each tag's entries of a key lie in record order, so the two
  // ranges are intersected by seeking each to the other's next row, without walking either
  // range whole (a folder of 100,000 files with one unchecked child takes a few seeks).
  int rows_with_both(std::string_view tag_a, int64_t a, std::string_view tag_b, int64_t b,
                     std::vector<uint32_t>& out, size_t limit = SIZE_MAX);
  // The live rows whose key is not the number (the two ranges either side), record order.
  int rows_without(std::string_view tag, int64_t number, std::vector<uint32_t>& out);
  // The first live row with the number, 0 when none.
  uint32_t first_with(std::string_view tag, int64_t number);

  // The live children of the row `id` (0: the top-level rows), read, in record order.
  int children(int32_t id, std::vector<tree_row>& out);

  // The largest FILE_ID, 0 for an empty table.
  int largest_id(int32_t& out);

  // Row of a path among the rows of its hash (tag HASH_TAG or RSTTMP_TAG), made current; 0
  // when none. With `exact_only` a row that differs in case does not count. `type` >= 0 also
  // requires that FILE_TYPE. Rows `known` holds (added or read during the present hold of
  // the lock) are compared as it gives them, without being read; those read go into it.
  uint32_t find_path(std::string_view path, bool exact_only = false, int type = -1,
                     hold_rows* known = nullptr);
  // Row of a tree handle: the first in record order whose H_TREEITEM it is, else (when the
  // table has it and `alias` is set) whose ALIASHITEM it is. 0 when none or the handle is 0.
  // The handles are distinct ids, so a handle is never both a row's and another's alias.
  uint32_t find_handle(uint32_t handle, bool alias = true);
  // Row of a FILE_ID; 0 when none.
  uint32_t find_id(int32_t id) { return id == 0 ? 0 : first_with(tag::id, id); }

 private:
  // The numbers of a row image.
  void decode(std::span<const uint8_t> image, uint32_t recno, tree_row& out) const;
  int key_rows(int tag, const std::string& low, bool low_open, const std::string* high,
               std::vector<uint32_t>& out);
  int number_key(int tag, int64_t number, std::string& key);

  xbase::indexed_table table_;
  const table_definition* def_ = nullptr;
  std::filesystem::path path_;
  std::vector<int> columns_;
};

}  // namespace qr::selection
