#pragma once
// The COM+ administration catalogue (provider folder "complus"): its registration database is
// the provider folder's "RegDB". The catalogue object is created only on a thread in an
// apartment (com_apartment.h); backing up copies the database to a file, restoring copies a
// file back. Faults "CoCreateInstance", "BackupREGDB" and "RestoreREGDB" fail those calls;
// files are host paths.

#include <cstdint>
#include <string>

namespace qr::winbackup {

inline constexpr char complus_provider[] = "complus";
inline constexpr int32_t class_not_registered = int32_t(0x80040154);
inline constexpr int32_t catalogue_file_error = int32_t(0x80070002);

class complus_catalogue {
 public:
  // 0 when the object was created, else the result of the creation.
  int32_t create();
  int32_t backup_regdb(const std::string& file) const;
  int32_t restore_regdb(const std::string& file) const;
  void release() { created_ = false; }

 private:
  bool created_ = false;
};

}  // namespace qr::winbackup
