#include "platform/xbase/field_def.h"

#include "platform/xbase/ascii.h"
#include "platform/xbase/codes.h"

namespace qr::xbase {
namespace {

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > dbf::field_name_max) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

bool valid_width(const field_def& d) {
  switch (d.type) {
    case field_type::character:
      return d.length >= 1 && d.length <= max_character_length && d.decimals == 0;
    case field_type::numeric:
      // A number with decimals needs room for at least one digit and the point.
      return d.length >= 1 && d.length <= max_numeric_length && d.decimals >= 0 &&
             d.decimals <= max_numeric_decimals && (d.decimals == 0 || d.decimals + 2 <= d.length);
    case field_type::memo:
      return (d.length == 0 || d.length == memo_reference_length) && d.decimals == 0;
  }
  return false;
}

}  // namespace

int record_layout::from_definitions(std::span<const field_def> defs, record_layout& out) {
  if (defs.empty() || defs.size() > dbf::max_fields) return code::err_definition;
  record_layout layout;
  uint32_t offset = 1;
  for (const field_def& d : defs) {
    if (!valid_name(d.name) || !valid_width(d)) return code::err_definition;
    field_info f;
    f.name = ascii_upper(d.name);
    if (layout.find(f.name) >= 0) return code::err_definition;
    f.type = char(d.type);
    f.length = uint8_t(d.type == field_type::memo ? memo_reference_length : d.length);
    f.decimals = uint8_t(d.decimals);
    f.offset = offset;
    offset += f.length;
    if (offset > dbf::max_record_length) return code::err_definition;
    layout.fields_.push_back(std::move(f));
  }
  layout.record_length_ = uint16_t(offset);
  out = std::move(layout);
  return code::success;
}

int record_layout::from_descriptors(std::span<const dbf::descriptor> descriptors,
                                    uint16_t record_length, record_layout& out) {
  if (descriptors.empty()) return code::err_corrupt;
  record_layout layout;
  // Offsets are recomputed from the widths: older writers stored other things in the
  // descriptor's offset bytes.
  uint32_t offset = 1;
  for (const dbf::descriptor& d : descriptors) {
    if (d.name.empty() || d.length == 0) return code::err_corrupt;
    switch (d.type) {
      case 'C':
      case 'D':
      case 'L':
        break;
      case 'N':
      case 'F':
        if (d.decimals >= d.length) return code::err_corrupt;
        break;
      case 'M':
        // Other memo references (4-byte binary) belong to formats this engine does not read.
        if (d.length != memo_reference_length) return code::err_format;
        break;
      default:
        return code::err_format;
    }
    field_info f;
    f.name = ascii_upper(d.name);
    f.type = d.type;
    f.offset = offset;
    f.length = d.length;
    f.decimals = d.decimals;
    offset += d.length;
    layout.fields_.push_back(std::move(f));
  }
  if (offset != record_length) return code::err_corrupt;
  layout.record_length_ = record_length;
  out = std::move(layout);
  return code::success;
}

bool record_layout::has_memo() const {
  for (const field_info& f : fields_)
    if (f.is_memo()) return true;
  return false;
}

int record_layout::find(std::string_view name) const {
  // Callers mostly spell names as stored: the exact match first, without folding case.
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name == name) return int(i);
  for (size_t i = 0; i < fields_.size(); ++i)
    if (ascii_iequal(fields_[i].name, name)) return int(i);
  return code::err_field;
}

std::vector<dbf::descriptor> record_layout::descriptors() const {
  std::vector<dbf::descriptor> out;
  out.reserve(fields_.size());
  for (const field_info& f : fields_)
    out.push_back(dbf::descriptor{f.name, f.type, f.offset, f.length, f.decimals});
  return out;
}

std::vector<uint8_t> record_layout::blank_row() const {
  std::vector<uint8_t> row;
  blank_into(row);
  return row;
}

void record_layout::blank_into(std::vector<uint8_t>& row) const {
  row.assign(record_length_, uint8_t(' '));
  row[0] = dbf::row_live;
}

}  // namespace qr::xbase
