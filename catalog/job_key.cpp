#include "catalog/job_key.h"

namespace qr::catalog {

bool is_special_key(std::string_view key) {
  return key == key_version || key == key_system_state || key == key_pack_marker ||
         key == key_no_run;
}

bool is_job_key(std::string_view key) {
  if (is_special_key(key)) return true;
  if (key.empty() || key.size() > job_key_length) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace qr::catalog
