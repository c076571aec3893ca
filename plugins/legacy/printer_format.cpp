/*
 * Walks a format string, copying plain characters and parsing each '%' into flags, width,
 * precision and length before its letter picks the argument type. The number and string cases
 * build a body, and integers also a sign or base prefix, which pad then fits to the width. Output
 * is appended to the caller's string, and what was written before a failure stays there.
 */
#include "plugins/legacy/printer_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qr::legacyset {

namespace {

constexpr int max_digits = 32;

struct conversion {
  bool left = false, plus = false, space = false, alternate = false, zero = false;
  int width = 0;
  // -1 means no precision was given, which differs from 0: a zero value prints "0" with the first
  // and nothing with the second.
  int precision = -1;
  char length = 0;
};

// Zeros go between prefix and digits, so "%06d" of -42 gives "-00042". Left alignment or a given
// precision turns zero filling off, and a body wider than the field is kept whole.
void pad(std::string& out, const conversion& c, const std::string& prefix, const std::string& body) {
  const int fill = c.width - static_cast<int>(prefix.size() + body.size());
  if (c.left) {
    out += prefix + body;
    if (fill > 0) out.append(static_cast<size_t>(fill), ' ');
  } else if (c.zero && c.precision < 0) {
    out += prefix;
    if (fill > 0) out.append(static_cast<size_t>(fill), '0');
    out += body;
  } else {
    if (fill > 0) out.append(static_cast<size_t>(fill), ' ');
    out += prefix + body;
  }
}

std::string digits_of(uint32_t value, unsigned base, bool upper, int precision) {
  std::string d;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // The loop yields no digits for 0, so the lines below supply them.
  for (uint32_t v = value; v != 0; v /= base) d.insert(d.begin(), set[v % base]);
  if (precision > max_digits) precision = max_digits;
  if (precision < 0 && d.empty()) d = "0";
  while (static_cast<int>(d.size()) < precision) d.insert(d.begin(), '0');
  return d;
}

// Covers exactly count bytes and does not stop at a zero byte, so the buffer must hold that many.
void escaped_bytes(std::string& out, const char* s, int count, bool hichar) {
  for (int i = 0; i < count; ++i) {
    // Without the unsigned cast, a byte such as 0x80 could be sign-extended and print more than
    // two hex digits.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 32 && b <= 126) {
      out += static_cast<char>(b);
    } else if (b == 0) {
      out += hichar ? '\xFE' : '.';
    } else {
      char e[8];
      std::snprintf(e, sizeof e, "\\x%02x", b);
      out += e;
    }
  }
}

}  // namespace

bool printer_format(std::string& out, const char* format, va_list args, bool hichar) {
  for (const char* p = format; *p != 0; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    conversion c;
    // strchr also finds the terminating zero, so the *p test keeps a format ending in '%' from
    // being read past its end.
    for (++p; *p != 0 && std::strchr("-+ #0", *p) != nullptr; ++p) {
      c.left |= *p == '-';
      c.plus |= *p == '+';
      c.space |= *p == ' ';
      c.alternate |= *p == '#';
      c.zero |= *p == '0';
    }
    if (*p == '*') {
      c.width = va_arg(args, int);
      // A negative '*' width asks for left alignment: -5 with 42 gives "42" and three spaces.
      if (c.width < 0) {
        c.left = true;
        c.width = -c.width;
      }
      ++p;
    } else {
      for (; *p >= '0' && *p <= '9'; ++p) c.width = c.width * 10 + (*p - '0');
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        c.precision = va_arg(args, int);
        ++p;
      } else {
        c.precision = 0;
        for (; *p >= '0' && *p <= '9'; ++p) c.precision = c.precision * 10 + (*p - '0');
      }
    }
    if (c.width > 4096) c.width = 4096;
    // Just one length letter is taken, so the second 'l' of "%lld" reaches the default case and
    // fails.
    if (*p == 'h' || *p == 'l' || *p == 'L') c.length = *p++;
    const bool wide = c.length == 'l';
    switch (*p) {
      case '%':
        out += '%';
        break;
      case 'c':
        pad(out, c, "", std::string(1, static_cast<char>(va_arg(args, int))));
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        if (s == nullptr) s = "(NuLL)";
        std::string body;
        if (c.alternate && c.precision >= 0) {
          escaped_bytes(body, s, c.precision, hichar);
        } else {
          // With a precision, strnlen looks at no more than that many bytes, so the argument needs
          // no terminating zero within them.
          const size_t n = c.precision >= 0 ? strnlen(s, static_cast<size_t>(c.precision)) : std::strlen(s);
          body.assign(s, n);
        }
        pad(out, c, "", body);
        break;
      }
      case 'd':
      case 'i': {
        const int32_t v = va_arg(args, int32_t);
        // Negating as unsigned also works for -2147483648, whose magnitude does not fit an
        // int32_t.
        const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        const std::string sign = v < 0 ? "-" : c.plus ? "+" : c.space ? " " : "";
        pad(out, c, sign, c.precision == 0 && v == 0 ? "" : digits_of(magnitude, 10, false, c.precision));
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'b': {
        uint32_t v = va_arg(args, uint32_t);
        // Masking comes before the zero tests below, so "%#x" of 0x10000 prints "0" without "0x".
        if (!wide) v &= 0xFFFFu;
        const unsigned base = *p == 'u' ? 10 : *p == 'o' ? 8 : *p == 'b' ? 2 : 16;
        // Chosen as a pointer and made a string once: GCC 12 at -O2 takes an empty string
        // assigned a literal for one read uninitialised (-Wmaybe-uninitialized).
        const char* prefix = "";
        if (c.alternate && *p == 'o') prefix = "0";
        if (c.alternate && v != 0 && (*p == 'x' || *p == 'X')) prefix = *p == 'x' ? "0x" : "0X";
        pad(out, c, prefix, c.precision == 0 && v == 0 ? "" : digits_of(v, base, *p == 'X', c.precision));
        break;
      }
      case 'p': {
        const auto v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
        std::string body = digits_of(static_cast<uint32_t>(v), 16, true, 8);
        // With 'l', bits 32 to 47 go in front: 0x7FFF12345678 prints as "7FFF:12345678".
        if (wide) body = digits_of(static_cast<uint32_t>(v >> 32) & 0xFFFF, 16, true, 4) + ":" + body;
        pad(out, c, "", body);
        break;
      }
      // The argument must still be consumed, or later conversions would read the wrong one.
      case 'n':
        (void)va_arg(args, void*);
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace qr::legacyset
