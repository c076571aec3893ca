#pragma once
// The system file protection provider's enumeration (provider folder "sfc", its list in
// "protected_files.txt", one Windows path a line): answers the files by number as
// Windows's enumeration did, and ends with the system error 18 (no more files). A fault
// "SfcGetNextProtectedFile" ends it with that code instead of 18, after the whole list.

#include <cstdint>
#include <string>
#include <vector>

namespace qr::winbackup {

inline constexpr char sfc_provider[] = "sfc";
inline constexpr int error_no_more_files = 18;

class protected_file_list {
 public:
  // False when the provider is not installed.
  bool load();
  // 0 with the file's name, or the error that ends the enumeration.
  int next(uint32_t number, std::u16string& name) const;

 private:
  std::vector<std::u16string> files_;
  int fault_ = 0;
};

}  // namespace qr::winbackup
