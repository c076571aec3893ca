#pragma once
// The rows a hold of a table's lock (insert_batch) has added or read, with their paths, file
// types and deletion marks. While a hold lasts nothing but additions changes the table, and
// additions change no row's path, type or mark: a lookup by path (tree_table::find_path)
// compares these in memory instead of reading each one's record and memo again. The path
// hash gives a new path of a large tree about two and a half earlier rows to compare, most of
// them added a few thousand rows before it, and the same older rows come up again and again.
//
// The owner forgets them when the hold ends; one thread at a time, under the library's lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qr::selection {

class hold_rows {
 public:
  struct row {
    std::string_view path;
    int file_type = 0;
    bool deleted = false;
  };

  void clear();
  // Remembers the row `recno`, just added with that path and type. Rows come in record order;
  // one that does not follow the last leaves the added rows before it forgotten.
  void added(uint32_t recno, std::string_view path, int file_type);
  // Remembers a row read from the table during the hold.
  void read(uint32_t recno, const row& r);
  // The row `recno` when the hold added or read it; false when not.
  bool find(uint32_t recno, row& out) const;

 private:
  struct entry {
    size_t at = 0;  // in text_
    uint32_t length = 0;
    int file_type = 0;
    bool deleted = false;
  };
  entry keep(const row& r);
  row of(const entry& e) const;

  uint32_t first_added_ = 0;  // the record number of added_[0]
  std::vector<entry> added_;
  std::unordered_map<uint32_t, entry> read_;
  std::string text_;  // the paths one after another
};

}  // namespace qr::selection
