#pragma once
// The legacy reader's only output: a printf-style printer whose destination is chosen by
// options in the text itself. A text may begin with options between '!' characters:
// "file=NAME" sends output to a file (appending; "stdout" is standard output), "-file"
// closes it, "+N" sets the print level and "@N" prints the rest only when N is at most that
// level. Without a destination nothing is printed. Conversions: printer_format.h.

#include <cstdarg>

namespace qr::legacyset {

int duv_vpdbg(const char* format, va_list args);
// Not checked as printf: the printer's integers are 32-bit whatever their length letter.
int duv_pdbg(const char* format, ...);

}  // namespace qr::legacyset
