// The printer's printf dialect: 32-bit integers, 16-bit unsigned values without 'l', the
// escaped string form and the conversions a C library lacks.

#include "plugins/legacy/printer_format.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qr::legacyset {
namespace {

// Passes its arguments on as a va_list and turns a failure into the text "<failed>", dropping
// whatever was already written to out.
std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out;
  const bool ok = printer_format(out, format, args);
  va_end(args);
  return ok ? out : "<failed>";
}

TEST(PrinterFormat, IntegersFollowTheirLengthLetter) {
  // Without 'l' just the low 16 bits are printed: 0x12345678 gives 5678.
  EXPECT_EQ(formatted("%x", 0x12345678), "5678");
  EXPECT_EQ(formatted("%lx", 0x12345678), "12345678");
  EXPECT_EQ(formatted("%ld", -5), "-5");
  EXPECT_EQ(formatted("%d|%5d|%-5d|%05d", 42, 42, 42, -42), "42|   42|42   |-0042");
  EXPECT_EQ(formatted("%#x %#X %#o %#x", 255, 255, 8, 0), "0xff 0XFF 010 0");
  EXPECT_EQ(formatted("%b", 5), "101");
  // A zero with precision 0 prints no digits at all, while precision 3 pads 7 to 007.
  EXPECT_EQ(formatted("%.0d|%.3u", 0, 7), "|007");
  EXPECT_EQ(formatted("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |");
}

TEST(PrinterFormat, StringsAndCharacters) {
  EXPECT_EQ(formatted("%s", static_cast<const char*>(nullptr)), "(NuLL)");
  EXPECT_EQ(formatted("%.2s|%4s|%c", "abc", "x", 'q'), "ab|   x|q");
  const char bytes[] = {'A', 0, 7};
  // The array has no terminator, so the precision alone bounds the read. The NUL does not end the
  // text: it prints as a dot, and byte 7 as an escape.
  EXPECT_EQ(formatted("%#.3s", bytes), "A.\\x07");
  EXPECT_EQ(formatted("%08p", reinterpret_cast<void*>(uintptr_t{0xBEEF})), "0000BEEF");
}

TEST(PrinterFormat, CountIsNotStoredAndUnknownConversionsFail) {
  int count = 99;
  EXPECT_EQ(formatted("ab%ncd%d", &count, 1), "abcd1");
  EXPECT_EQ(count, 99);
  EXPECT_EQ(formatted("%q", 1), "<failed>");
  EXPECT_EQ(formatted("100%"), "<failed>");
  EXPECT_EQ(formatted("100%%"), "100%");
}

}  // namespace
}  // namespace qr::legacyset
