#pragma once
// The checks of the Restore and Encryption pages when the user leaves them, and what the
// Encryption page stores.

#include <string>

namespace qr::desktop::options {

// Message 48 when the temporary location is chosen (radio 1221) and the field is empty, else 0.
int check_restore_location(int restore_place, const std::string& location);

// Which field a failed key check puts the focus in.
enum class key_field { none, key, verification };

struct key_check {
  int message = 0;          // 0: passed; else 410, 431, 432 or 47
  int label = 0;            // the red label beside the field: 433, 434, 435 or none
  key_field focus = key_field::none;

  bool passed() const { return message == 0; }
};

// The checks of the two key fields, in order; nothing is checked while encryption is off.
// A key is 8 to 20 ASCII letters and digits, and the verification equals it byte for byte.
key_check check_secret_key(bool encrypt, const std::string& key, const std::string& verification);

// The key the record keeps: the typed key while encryption is on, else empty.
std::string stored_secret_key(bool encrypt, const std::string& key);

inline constexpr int max_secret_key_length = 20;

}  // namespace qr::desktop::options
