#pragma once
// Values of dBASE expressions and how texts compare. Texts compare byte by byte (unsigned) as
// if the shorter were padded with blanks: "=" is therefore exact apart from trailing blanks
// ('ab' = 'ab  ' holds, 'ab' = 'abc' does not; no prefix matching), and 'ab' < 'abc'.

#include <cstdint>
#include <string>
#include <string_view>

namespace qr::xbase {

enum class value_type : uint8_t { character, numeric, logical };

struct value {
  value_type type = value_type::logical;
  std::string text;   // character
  double number = 0;  // numeric
  bool logical = false;
};

// Negative, zero or positive as a sorts before, equal to or after b.
int compare_text(std::string_view a, std::string_view b);

}  // namespace qr::xbase
