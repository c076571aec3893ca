#pragma once
// Columns and the layout of a row. A row is the deletion mark (one byte) followed by each
// column's bytes in column order; nothing else. Column names are at most 10 characters:
// letters, digits and underscores, beginning with a letter; they are kept in upper case and
// looked up ignoring case.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/dbf_format.h"

namespace qr::xbase {

enum class field_type : char { character = 'C', numeric = 'N', memo = 'M' };

// Width limits of the column types this engine creates.
inline constexpr int max_character_length = 254;
inline constexpr int max_numeric_length = 20;
inline constexpr int max_numeric_decimals = 15;
inline constexpr int memo_reference_length = 10;

// A column as a new table is created with it. The length of a memo column is always 10 (the
// block reference); 0 is accepted for it.
struct field_def {
  std::string name;
  field_type type = field_type::character;
  int length = 0;
  int decimals = 0;
};

// A column of an open table. `type` is the stored letter: besides C, N and M, tables written
// by other programs may hold F (read like N), D and L (read as text).
struct field_info {
  std::string name;
  char type = 'C';
  uint32_t offset = 0;  // from the start of the row, whose byte 0 is the deletion mark
  uint8_t length = 0;
  uint8_t decimals = 0;

  bool is_numeric() const { return type == 'N' || type == 'F'; }
  bool is_memo() const { return type == 'M'; }
};

class record_layout {
 public:
  // From a column list for a new table: code::success, or code::err_definition for a bad
  // name, a repeated name, an unknown type, a width out of range or too many columns.
  static int from_definitions(std::span<const field_def> defs, record_layout& out);
  // From the descriptors of a table file: code::success, code::err_format for a column type
  // this engine cannot read, code::err_corrupt when the columns do not fill the row length.
  static int from_descriptors(std::span<const dbf::descriptor> descriptors, uint16_t record_length,
                              record_layout& out);

  const std::vector<field_info>& fields() const { return fields_; }
  const field_info& field(int index) const { return fields_[size_t(index)]; }
  int field_count() const { return int(fields_.size()); }
  uint16_t record_length() const { return record_length_; }
  bool has_memo() const;

  // The column's index, or code::err_field.
  int find(std::string_view name) const;

  std::vector<dbf::descriptor> descriptors() const;
  // A blank row: the live mark and blanks in every column. blank_into makes `row` one,
  // keeping its buffer.
  std::vector<uint8_t> blank_row() const;
  void blank_into(std::vector<uint8_t>& row) const;

 private:
  std::vector<field_info> fields_;
  uint16_t record_length_ = 1;
};

}  // namespace qr::xbase
