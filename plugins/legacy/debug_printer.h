#pragma once
// The legacy reader's only output: a printf-style printer configured by options in the text
// itself. A text that begins with '!' carries options up to the next '!', then the text to
// print: "file=NAME" chooses the output (appending to a file; "stdout", "stderr"), "~file"
// closes it, "+N" enables message class N, "@N" prints this text only when class N is
// enabled, ">" and "<" indent, "hichar" picks the indent marker, "flush", "trunc", and "~"
// negates the next option. "!env:NAME!" and "!ini:FILE!" take the options from an
// environment variable or a file's first line. Without an output nothing is printed. The
// result is 1 when something was configured or printed, else 0 (-1 for a bad conversion).
// Conversions: printer_format.h.

#include <cstdarg>

namespace qr::legacyset {

int duv_vpdbg(const char* format, va_list args);
// Not checked as printf: the printer's integers are 32-bit whatever their length letter.
int duv_pdbg(const char* format, ...);

}  // namespace qr::legacyset
