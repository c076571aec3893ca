#pragma once
// Moving through a table in the order of one of its tags: top, bottom, seeks by key (exact or
// by its beginning) and skips. Each move makes the row found the table handle's current row
// (as table::go does, writing a changed row first); past either end the table is left past
// its last row with a blank row.
//
// The cursor remembers its entry (key and record number), not a place in a page, so it keeps
// its way when the index changes under it: a skip goes to the entry after the remembered one,
// whether or not that one is still there.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xbase/compound_index.h"
#include "platform/xbase/expr_value.h"
#include "platform/xbase/table.h"

namespace qr::xbase {

class tag_cursor {
 public:
  // `t` and `index` (the index open on `t`) must outlive the cursor.
  tag_cursor(table& t, compound_index& index) : table_(t), index_(index) {}

  // Chooses the tag by name: code::success or code::err_field. The position is dropped.
  int select(std::string_view tag);
  int tag() const { return tag_; }

  // code::success, or code::eof for a tag without entries.
  int top();
  int bottom();
  // Seeks the first entry whose key equals the value's key (with `partial`, whose key begins
  // with the text): code::success when found, code::after when the next greater entry was
  // taken instead, code::eof when there is none (the table is then past its end);
  // code::err_expr_type when the value does not suit the tag.
  int seek(const value& v, bool partial = false);
  int seek(std::string_view text, bool partial = false);
  int seek(double number);
  // The same with a key as stored (for DESCEND() keys and keys of several parts).
  int seek_key(std::string_view key, bool partial = false);
  // Moves n entries on (back for a negative n): code::success, code::eof past the last entry,
  // code::bof before the first (the first entry is then current).
  int skip(int32_t n = 1);

  uint32_t recno() const { return recno_; }
  const std::string& key() const { return key_; }

 private:
  int show(int rc);

  table& table_;
  compound_index& index_;
  int tag_ = -1;
  std::string key_;
  uint32_t recno_ = 0;
  bool placed_ = false;
};

}  // namespace qr::xbase
