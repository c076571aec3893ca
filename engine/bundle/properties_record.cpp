/*
 * Writes a file's properties as XML text and reads them back into a file_info. Writing builds the
 * text front to back in one string. Reading tries the strict scan first; when that refuses, the
 * XML parser gathers names and values into a dictionary, from which the fields are then set and
 * checked. Both readers report damaged values by name, and a damaged value does not by itself make
 * the result a failure.
 */
#include "engine/bundle/properties_record.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/bundle/properties_fields.h"
#include "engine/bundle/properties_scan.h"
#include "engine/bundle/recorded_stamp.h"
#include "engine/bundle/xml_text.h"
#include "foundation/bigint_text.h"
#include "foundation/dict.h"
#include "foundation/results.h"
#include "foundation/xml_escape.h"
#include "foundation/xml_reader.h"

namespace qr::bundle {
namespace {

// Every item's properties are made of these: widened in one pass over room made at once,
// rather than a unit at a time with a check of the room for each.
void append_ascii(std::u16string& out, std::string_view text) {
  const size_t at = out.size();
  out.resize(at + text.size());
  char16_t* units = out.data() + at;
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended where char is
  // signed: 0xE9 widens to 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < text.size(); ++i) units[i] = char16_t(static_cast<unsigned char>(text[i]));
}

void append_decimal(std::u16string& out, uint64_t value) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so the conversion cannot run
  // out of room and its error code need not be looked at.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  append_ascii(out, std::string_view(digits, size_t(end - digits)));
}

void append_decimal(std::u16string& out, const bigint& value) {
  if (value.fits64())
    append_decimal(out, value.low64());
  else
    append_ascii(out, bigint_text(value).format(10));
}

// One attribute, `name="value"`, after `separator`.
void append_attribute(std::u16string& out, std::string_view separator, std::string_view name) {
  // Stops after the opening quote: the caller appends the value, and the closing quote is the
  // first character of the next separator or of the text that ends the element. Each later
  // separator must therefore begin with a quote.
  append_ascii(out, separator);
  append_ascii(out, name);
  append_ascii(out, "=\"");
}

class properties_handler : public xml_handler {
 public:
  explicit properties_handler(dict& values) : values_(values) {}
  void start() override {}
  void element_start(const unistr& name, const xml_attr* first) override {
    if (name.view() == u"name" || name.view() == u"alias") {
      // A current_ that is not empty means text is being collected, and it is also the key the
      // text is stored under. Text outside these two elements is dropped.
      current_ = name.str();
      collected_ = unistr();
    } else if (name.view() == u"attributes") {
      for (const xml_attr* a = first; a != nullptr; a = a->next)
        values_.set(attribute_text(a->name).str().c_str(), attribute_text(a->value));
    }
  }
  void text(const unistr& characters) override {
    if (!current_.empty()) collected_.append(characters);
  }
  void element_end(const unistr&) override {
    if (current_.empty()) return;
    values_.set(current_.c_str(), element_text(collected_));
    current_.clear();
  }

 private:
  dict& values_;
  std::string current_;
  unistr collected_;
};

// The pointer leads into the dictionary, so it is for use while the entry stands. Null means the
// value is absent, which callers tell apart from a value that is present but empty.
const unistr* value_of(const dict& values, const char* name) {
  const dict_entry* e = values.find(name);
  return e != nullptr ? &e->value() : nullptr;
}

bool decimal(std::u16string_view text) {
  // Empty text is refused explicitly, since all_of is true for an empty range; size="" thus counts
  // as damaged.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Notes the value `name` as damaged when it is in the record and `good` says its text is not.
template <typename Good>
void check_value(const dict& values, const char* name, Good good, damaged_values* damaged) {
  const unistr* v = value_of(values, name);
  if (v != nullptr && damaged != nullptr && !good(v->view())) damaged->push_back(name);
}

}  // namespace

void properties_write(const file_info& info, unistr& out) {
  std::u16string text;
  text.reserve(512);
  append_ascii(text, "<?xml version=\"1.0\"?>\n<properties>\n<name>");
  xml_raw_text_append(info.name_view(), text);
  append_ascii(text, "</name>\n");
  if (info.short_name[0] != 0) {
    append_ascii(text, "<alias>");
    xml_raw_text_append(std::u16string_view(info.short_name), text);
    append_ascii(text, "</alias>\n");
  }
  append_attribute(text, "<attributes ", "size");
  append_decimal(text, info.size);
  // Left out when zero or equal to the size, because a reader takes the size when it is missing.
  // With size 5000, a compressed size of 1200 is written, but 5000 or 0 is not, and both read back
  // as 5000.
  if (!info.compressed_size.is_zero() && bigint_not_equal(info.compressed_size, info.size)) {
    append_attribute(text, "\" ", "compressedsize");
    append_decimal(text, info.compressed_size);
  }
  append_attribute(text, "\" ", "aclsize");
  append_decimal(text, uint64_t{info.acl_size});
  for (const stamp_field& f : stamp_fields) {
    datetime stamp = info.*f.stamp;
    if (!stamp.is_set()) continue;
    append_attribute(text, "\"\n ", f.name);
    append_ascii(text, stamp.iso(0));
  }
  for (const attribute_bit& a : attribute_bits)
    if (info.attributes & a.bit) {
      append_attribute(text, "\"\n ", a.name);
      text.push_back(u'1');
    }
  append_ascii(text, "\"></attributes>\n");
  out.assign(std::u16string_view(text));
}

int properties_read(const unistr& text, file_info& info, damaged_values* damaged) {
  if (damaged != nullptr) damaged->clear();
  // The scan may have set fields and noted damage before it refuses a record. The fallback clears
  // both again, so nothing of the failed attempt is left or reported twice.
  if (properties_scan(text.view(), info, damaged)) return result_ok;
  return properties_read_xml(text, info, damaged);
}

int properties_read_xml(const unistr& text, file_info& info, damaged_values* damaged) {
  info.clear();
  if (damaged != nullptr) damaged->clear();
  dict values;
  text_source source(text);
  properties_handler handler(values);
  // The result is only kept for the return: whatever the handler gathered before a failure is
  // still applied below.
  const int result = xml_parse(source, handler);

  if (const unistr* v = value_of(values, "name")) info.set_name(v->view());
  if (const unistr* v = value_of(values, "alias")) info.set_short_name(v->view());
  if (const unistr* v = value_of(values, "size")) info.size.from_text(v->view(), 10);
  // Must come after the size is read and before the recorded compressed size, which replaces this
  // default.
  info.compressed_size = info.size;
  if (const unistr* v = value_of(values, "compressedsize"); v != nullptr && !v->empty())
    info.compressed_size.from_text(v->view(), 10);
  if (const unistr* v = value_of(values, "aclsize")) {
    bigint acl;
    info.acl_size = acl.from_text(v->view(), 10).low32();
  }
  // The check only reports: the fields above have already taken what from_text made of the text.
  for (const char* number : {"size", "compressedsize", "aclsize"})
    check_value(values, number, decimal, damaged);
  const int latest_year = latest_stamp_year();
  for (const stamp_field& f : stamp_fields)
    if (const unistr* v = value_of(values, f.name);
        v != nullptr && !read_recorded_stamp(v->str(), info.*f.stamp, latest_year) &&
        damaged != nullptr)
      damaged->push_back(f.name);
  // Bits are only added, which relies on info having been cleared. A text such as "yes" sets no
  // bit and is noted as damaged, while "0" sets none and is accepted.
  for (const attribute_bit& a : attribute_bits) {
    if (const unistr* v = value_of(values, a.name); v != nullptr && !v->empty() && (*v)[0] == u'1')
      info.attributes |= a.bit;
    // Another writer may put a flag as "0", or as any text beginning with "1".
    check_value(
        values, a.name,
        [](std::u16string_view flag) { return flag.starts_with(u'1') || flag == u"0"; }, damaged);
  }
  return result;
}

}  // namespace qr::bundle
