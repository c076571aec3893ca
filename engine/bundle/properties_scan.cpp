#include "engine/bundle/properties_scan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/bundle/properties_fields.h"
#include "engine/bundle/recorded_stamp.h"
#include "foundation/xml_escape.h"
#include "foundation/bigint.h"

namespace qr::bundle {
namespace {

// Longer records are no record the writer makes; the general reader decides about them.
constexpr size_t longest_record = 16384;
// An ISO stamp as written takes 35 characters.
constexpr size_t longest_stamp = 40;

// The references xml_escape_value writes, and the characters they stand for.
struct reference {
  std::u16string_view text;
  char16_t ch;
};
constexpr reference references[] = {
    {u"&amp;", u'&'},  {u"&lt;", u'<'},   {u"&gt;", u'>'},  {u"&quot;", u'"'}, {u"&apos;", u'\''},
    {u"&#10;", u'\n'}, {u"&#13;", u'\r'}, {u"&#32;", u' '}, {u"&#9;", u'\t'},
};

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

class record_cursor {
 public:
  explicit record_cursor(std::u16string_view text) : text_(text) {}

  bool at_end() const { return at_ == text_.size(); }

  // Whether the text goes on with `literal` (ASCII).
  bool next_is(std::string_view literal) const {
    if (text_.size() - at_ < literal.size()) return false;
    for (size_t i = 0; i < literal.size(); ++i)
      if (text_[at_ + i] != char16_t(static_cast<unsigned char>(literal[i]))) return false;
    return true;
  }
  // Steps over `literal` when the text goes on with it.
  bool take(std::string_view literal) {
    if (!next_is(literal)) return false;
    at_ += literal.size();
    return true;
  }
  // Steps over the start of an attribute line, `\n name="`, when the text goes on with it.
  bool take_attribute(std::string_view name) {
    const size_t at = at_;
    if (take("\n ") && take(name) && take("=\"")) return true;
    at_ = at;
    return false;
  }

  // Element text up to the next "<", trimmed of blanks at its raw ends and with references
  // undone, into `out` (room for `room` units), as the XML reader and element_text give it.
  // Only what the XML reader passes through unchanged: no markup characters, quotes, control
  // characters or lone surrogates, and "&" only as one of the written references or as a
  // plain "&" that begins no reference.
  bool element_text(char16_t* out, size_t room, size_t& length) {
    length = 0;
    while (at_ < text_.size() && text_[at_] == u' ') ++at_;
    size_t raw_blanks = 0;  // raw blanks at the end of what has been taken
    while (at_ < text_.size() && text_[at_] != u'<') {
      char16_t c = text_[at_];
      if (c < 0x20 || c == u'"' || c == u'>') return false;
      raw_blanks = c == u' ' ? raw_blanks + 1 : 0;
      if (c == u'&') {
        if (!take_reference(c)) {
          if (!plain_ampersand()) return false;
          ++at_;
        }
      } else if (is_high_surrogate(c)) {
        if (at_ + 1 >= text_.size() || !is_low_surrogate(text_[at_ + 1]) || length + 2 > room)
          return false;
        out[length++] = c;
        c = text_[at_ + 1];
        at_ += 2;
      } else if (is_low_surrogate(c)) {
        return false;
      } else {
        ++at_;
      }
      if (length == room) return false;
      out[length++] = c;
    }
    length -= raw_blanks;
    return true;
  }

  // Decimal digits up to the closing quote, which is stepped over.
  bool digits(std::u16string_view& value) {
    const size_t first = at_;
    while (at_ < text_.size() && text_[at_] >= u'0' && text_[at_] <= u'9') ++at_;
    value = text_.substr(first, at_ - first);
    return !value.empty() && take("\"");
  }

  // An ISO stamp's characters up to the closing quote, as a C string.
  bool stamp(char (&out)[longest_stamp + 1]) {
    size_t length = 0;
    for (; at_ < text_.size() && text_[at_] != u'"'; ++at_) {
      const char16_t c = text_[at_];
      const bool stamp_char =
          (c >= u'0' && c <= u'9') || c == u'-' || c == u':' || c == u'.' || c == u'+' || c == u'T';
      if (!stamp_char || length == longest_stamp) return false;
      out[length++] = char(c);
    }
    out[length] = '\0';
    return length != 0 && take("\"");
  }

 private:
  bool take_reference(char16_t& ch) {
    for (const reference& r : references)
      if (text_.substr(at_, r.text.size()) == r.text) {
        at_ += r.text.size();
        ch = r.ch;
        return true;
      }
    return false;
  }

  // Whether the "&" at at_ stays as it is when the element's references are undone.
  bool plain_ampersand() const {
    const size_t element_end = std::min(text_.find(u'<', at_), text_.size());
    return !xml_reference_at(text_.substr(0, element_end), at_);
  }

  std::u16string_view text_;
  size_t at_ = 0;
};

// The text of one element ("<name>", "<alias>") and its line, handed to `apply`.
template <typename Apply>
bool element_line(record_cursor& cursor, std::string_view open, std::string_view close,
                  Apply apply) {
  char16_t text[file_info::name_size + 1];
  size_t length = 0;
  if (!cursor.take(open) || !cursor.element_text(text, std::size(text), length) ||
      !cursor.take(close))
    return false;
  apply(std::u16string_view(text, length));
  return true;
}

}  // namespace

bool properties_scan(std::u16string_view text, file_info& info, damaged_values* damaged) {
  info.clear();
  if (text.size() > longest_record) return false;
  record_cursor cursor(text);
  if (!cursor.take("<?xml version=\"1.0\"?>\n<properties>\n")) return false;
  if (!element_line(cursor, "<name>", "</name>\n",
                    [&](std::u16string_view name) { info.set_name(name); }))
    return false;
  if (cursor.next_is("<alias>") &&
      !element_line(cursor, "<alias>", "</alias>\n",
                    [&](std::u16string_view alias) { info.set_short_name(alias); }))
    return false;
  if (!cursor.take("<attributes")) return false;

  std::u16string_view value;
  if (!cursor.take(" size=\"") || !cursor.digits(value)) return false;
  info.size.from_text(value, 10);
  info.compressed_size = info.size;
  if (cursor.take(" compressedsize=\"")) {
    if (!cursor.digits(value)) return false;
    info.compressed_size.from_text(value, 10);
  }
  if (!cursor.take(" aclsize=\"") || !cursor.digits(value)) return false;
  bigint acl;
  info.acl_size = acl.from_text(value, 10).low32();

  int latest_year = 0;  // asked once a stamp is met
  for (const stamp_field& f : stamp_fields) {
    if (!cursor.take_attribute(f.name)) continue;
    if (latest_year == 0) latest_year = latest_stamp_year();
    char iso[longest_stamp + 1];
    if (!cursor.stamp(iso)) return false;
    if (!read_recorded_stamp(iso, info.*f.stamp, latest_year) && damaged != nullptr)
      damaged->push_back(f.name);
  }
  for (const attribute_bit& a : attribute_bits) {
    if (!cursor.take_attribute(a.name)) continue;
    if (!cursor.take("1\"")) return false;
    info.attributes |= a.bit;
  }
  return cursor.take("></attributes>\n") && cursor.at_end();
}

}  // namespace qr::bundle
