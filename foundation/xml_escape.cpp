#include "foundation/xml_escape.h"

#include <string>
#include <string_view>

#include "foundation/hex_digit.h"

namespace qr {
namespace {

const char16_t* markup_reference(char16_t ch, bool quotes) {
  switch (ch) {
    case u'&':
      return u"&amp;";
    case u'<':
      return u"&lt;";
    case u'>':
      return u"&gt;";
    case u'"':
      return quotes ? u"&quot;" : nullptr;
    default:
      return nullptr;
  }
}

constexpr size_t max_reference_body = 8;

bool is_edge_blank(char16_t ch) { return ch == u' ' || ch == u'\t'; }

// The value of a character reference body ("#38", "#x26"), or 0 when it names none.
char32_t character_reference(std::u16string_view body) {
  if (body.size() < 2 || body[0] != u'#') return 0;
  const bool hex = body[1] == u'x' || body[1] == u'X';
  const size_t start = hex ? 2 : 1;
  if (start >= body.size()) return 0;
  char32_t value = 0;
  for (size_t i = start; i < body.size(); ++i) {
    const int digit = hex_digit_value(body[i]);
    if (digit < 0 || (!hex && digit > 9)) return 0;
    value = value * (hex ? 16 : 10) + char32_t(digit);
    if (value > 0x10FFFF) return 0;
  }
  if (value >= 0xD800 && value <= 0xDFFF) return 0;
  return value;
}

// Where the reference that may begin at in[at] ("&") ends: the position of its ";", or npos.
// The longest reference body is "#x10FFFF"; looking no further keeps a text full of "&"
// linear.
size_t reference_end(std::u16string_view in, size_t at) {
  return in.substr(0, at + 2 + max_reference_body).find(u';', at + 1);
}

// Appends the character a reference body names; false when it names none.
bool append_reference(std::u16string& out, std::u16string_view body) {
  static const struct {
    std::u16string_view name;
    char16_t ch;
  } predefined[] = {
      {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};
  for (const auto& p : predefined)
    if (body == p.name) {
      out.push_back(p.ch);
      return true;
    }
  const char32_t value = character_reference(body);
  if (value == 0) return false;
  if (value > 0xFFFF) {
    out.push_back(char16_t(0xD800 + ((value - 0x10000) >> 10)));
    out.push_back(char16_t(0xDC00 + ((value - 0x10000) & 0x3FF)));
  } else {
    out.push_back(char16_t(value));
  }
  return true;
}

}  // namespace

unistr& xml_escape(unistr& text) {
  const std::u16string_view in = text.view();
  if (in.find_first_of(u"&<>") == std::u16string_view::npos) return text;
  std::u16string out;
  for (const char16_t ch : in) {
    if (const char16_t* ref = markup_reference(ch, false))
      out += ref;
    else
      out.push_back(ch);
  }
  return text.assign(out);
}

void xml_escape_value_append(std::u16string_view in, std::u16string& out) {
  size_t lead = 0, trail = in.size();
  while (lead < trail && is_edge_blank(in[lead])) ++lead;
  while (trail > lead && is_edge_blank(in[trail - 1])) --trail;
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t ch = in[i];
    if (const char16_t* ref = markup_reference(ch, true))
      out += ref;
    else if (ch == u'\n')
      out += u"&#10;";
    else if (ch == u'\r')
      out += u"&#13;";
    else if ((i < lead || i >= trail) && ch == u' ')
      out += u"&#32;";
    else if ((i < lead || i >= trail) && ch == u'\t')
      out += u"&#9;";
    else
      out.push_back(ch);
  }
}

unistr& xml_escape_value(unistr& text) {
  std::u16string out;
  xml_escape_value_append(text.view(), out);
  return text.assign(out);
}

unistr& xml_unescape(unistr& text) {
  const std::u16string_view in = text.view();
  if (in.find(u'&') == std::u16string_view::npos) return text;
  std::u16string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == u'&') {
      const size_t semicolon = reference_end(in, i);
      if (semicolon != std::u16string_view::npos &&
          append_reference(out, in.substr(i + 1, semicolon - i - 1))) {
        i = semicolon;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return text.assign(out);
}

bool xml_reference_at(std::u16string_view text, size_t at) {
  if (at >= text.size() || text[at] != u'&') return false;
  const size_t semicolon = reference_end(text, at);
  std::u16string decoded;
  return semicolon != std::u16string_view::npos &&
         append_reference(decoded, text.substr(at + 1, semicolon - at - 1));
}

void xml_raw_text_append(std::u16string_view in, std::u16string& out) {
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t ch = in[i];
    bool escape = ch == u'<' || ch == u'>' || ch == u'"';
    if (ch == u'&') escape = xml_reference_at(in, i);
    if (escape)
      out += markup_reference(ch, true);
    else if (ch == u'\n')
      out += u"&#10;";
    else if (ch == u'\r')
      out += u"&#13;";
    else
      out.push_back(ch);
  }
}

}  // namespace qr
