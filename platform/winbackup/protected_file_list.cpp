/*
 * Takes the list and the fault code once at load, so numbers stay stable while a caller counts up
 * from 0 until next answers non-zero.
 */
#include "platform/winbackup/protected_file_list.h"

#include "platform/winbackup/provider_root.h"
#include "platform/winbackup/system_file_protection.h"

namespace qr::winbackup {

bool protected_file_list::load() {
  if (!provider_present(sfc_provider)) return false;
  // The reader appends, so a second load has to start from an empty list.
  files_.clear();
  read_protected_files(provider_folder(sfc_provider), files_);
  fault_ = injected_fault("SfcGetNextProtectedFile");
  return true;
}

int protected_file_list::next(uint32_t number, std::u16string& name) const {
  if (number >= files_.size()) return fault_ != 0 ? fault_ : error_no_more_files;
  name = files_[number];
  return 0;
}

}  // namespace qr::winbackup
