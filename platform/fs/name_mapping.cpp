#include "platform/fs/name_mapping.h"

namespace qr::fs {
namespace {

constexpr char32_t mapped_base = 0xF000;
constexpr char16_t byte_base = 0xDC00;

// Length of the well-formed UTF-8 character at `text`, its value in `ch`; 0 when ill-formed.
size_t decode_strict(std::string_view text, char32_t& ch) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) {
    ch = b0;
    return 1;
  }
  size_t length;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, ch = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, ch = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, ch = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    ch = ch << 6 | (b & 0x3F);
  }
  if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
  return length;
}

// The 3-byte form to_utf8 gives a lone surrogate (ED A0..BF, then a continuation byte): the
// unit in `ch` and 3, else 0. Names whose bytes are not UTF-8 carry such units (U+DC80 plus
// the byte), so their paths survive a trip through UTF-8 text.
size_t decode_lone_surrogate(std::string_view text, char32_t& ch) {
  if (text.size() < 3) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  const auto b1 = static_cast<unsigned char>(text[1]);
  const auto b2 = static_cast<unsigned char>(text[2]);
  if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) return 0;
  ch = char32_t(0xD000 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
  return 3;
}

void put_utf16(std::u16string& out, char32_t ch) {
  if (ch < 0x10000) {
    out.push_back(char16_t(ch));
  } else {
    ch -= 0x10000;
    out.push_back(char16_t(0xD800 | (ch >> 10)));
    out.push_back(char16_t(0xDC00 | (ch & 0x3FF)));
  }
}

void put_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(char(ch));
  } else if (ch < 0x800) {
    out.push_back(char(0xC0 | (ch >> 6)));
    out.push_back(char(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(char(0xE0 | (ch >> 12)));
    out.push_back(char(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(char(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (ch >> 18)));
    out.push_back(char(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(char(0x80 | (ch & 0x3F)));
  }
}

bool is_mapped_form(char32_t ch) {
  return ch > mapped_base && ch < mapped_base + 0x80 && is_forbidden_in_windows_name(ch - mapped_base);
}

// The code point starting at text[i] of UTF-16 text, pairing surrogates; advances i.
char32_t next_code_point(std::u16string_view text, size_t& i) {
  const char16_t u = text[i++];
  if (u >= 0xD800 && u <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
    return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
  return u;
}

}  // namespace

bool is_forbidden_in_windows_name(char32_t ch) {
  switch (ch) {
    case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return ch >= 0x01 && ch <= 0x1F;
  }
}

std::u16string windows_name(std::string_view linux_name) {
  std::u16string out;
  out.reserve(linux_name.size());
  while (!linux_name.empty()) {
    char32_t ch = 0;
    size_t length = decode_strict(linux_name, ch);
    if (length == 0 || is_mapped_form(ch)) {
      // An ill-formed byte, or the bytes of a character that would read back as another name.
      const size_t bytes = length == 0 ? 1 : length;
      for (size_t i = 0; i < bytes; ++i)
        out.push_back(char16_t(byte_base + static_cast<unsigned char>(linux_name[i])));
      linux_name.remove_prefix(bytes);
      continue;
    }
    put_utf16(out, is_forbidden_in_windows_name(ch) ? mapped_base + ch : ch);
    linux_name.remove_prefix(length);
  }
  return out;
}

std::string linux_name(std::u16string_view windows_name) {
  std::string out;
  out.reserve(windows_name.size());
  for (size_t i = 0; i < windows_name.size();) {
    const char32_t ch = next_code_point(windows_name, i);
    if (ch >= byte_base + 0x80 && ch <= byte_base + 0xFF)
      out.push_back(char(ch - byte_base));
    else if (is_mapped_form(ch))
      out.push_back(char(ch - mapped_base));
    else
      put_utf8(out, ch);
  }
  return out;
}

std::string to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) put_utf8(out, next_code_point(text, i));
  return out;
}

std::u16string from_utf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t ch = 0;
    size_t length = decode_strict(text, ch);
    if (length == 0) length = decode_lone_surrogate(text, ch);
    put_utf16(out, length ? ch : 0xFFFD);
    text.remove_prefix(length ? length : 1);
  }
  return out;
}

}  // namespace qr::fs
