#pragma once
// The EICAR anti-virus test file and a ClamAV body signature for it, written at test time.
// The text is put together from two halves so that this source file is not itself taken for
// the test file.

#include <fstream>
#include <string>

namespace qr::engine::testing {

inline constexpr char eicar_signature_name[] = "Qr.Test.Eicar";

inline std::string eicar_text() {
  return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD") +
         "-ANTIVIRUS-TEST-FILE!$H+H*";
}

// Writes "<folder>/test.ndb": the whole test string as a hexadecimal body signature.
inline void write_eicar_database(const std::string& folder) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : eicar_text()) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  std::ofstream(folder + "/test.ndb") << eicar_signature_name << ":0:*:" << hex << "\n";
}

}  // namespace qr::engine::testing
