#pragma once
// The digit code in which a key or password travels in the desktop's files: for each byte,
// its low seven bits as a decimal number.
//
// Two forms, from one routine:
// - key_form: the job script's "keyval". Values below 10 get "00" in front, 11 to 99 get
//   "0", 10 and 100 to 127 none (so 10 is "10"). The engine takes this text itself as the
//   set's key material, so every writer must give exactly these digits.
// - three_digit_form: the job option file's "Email_Passwd", three digits for every byte,
//   which its reader takes back three at a time.

#include <optional>
#include <string>
#include <string_view>

namespace qr::desktop {

enum class digit_form { key_form, three_digit_form };

std::string digit_code(std::string_view text, digit_form form);

// The text of a three-digit code; nothing when the code is not whole groups of three digits.
std::optional<std::string> decode_three_digits(std::string_view code);

}  // namespace qr::desktop
