#pragma once
// The debug printer's own printf dialect. Integers are 32-bit whatever their length letter
// ("%ld" and "%lx" take an int); without 'l' the unsigned conversions u, o, x, X and the
// binary b keep only the low 16 bits. "%s" of a null pointer prints "(NuLL)"; "%#.Ns" prints
// exactly N bytes, escaped. "%n" takes its argument and stores nothing. An unknown conversion
// or a '%' that ends the text gives false.

#include <cstdarg>
#include <string>

namespace qr::legacyset {

bool printer_format(std::string& out, const char* format, va_list args, bool hichar = false);

}  // namespace qr::legacyset
