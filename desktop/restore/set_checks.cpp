/*
 * Key checks are left to the service, while log lookups go from the catalogue row through path
 * mapping to the disk in this process.
 */
#include "desktop/restore/set_checks.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "catalog/qrcatalog.h"
#include "desktop/app/key_digits.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::desktop {

key_answer check_set_key(control::client& service, const std::string& set_path,
                         const std::string& typed_key) {
  int32_t result = 0;
  if (service.IsKeyCorrect(set_path, digit_code(typed_key, digit_form::key_form), result) !=
      control::s_ok)
    return key_answer::unknown;
  // Reached only when the call succeeded, so a failed call never counts as a wrong key.
  return result == 1 ? key_answer::matches : key_answer::wrong;
}

std::optional<std::string> set_log_file(const std::string& key) {
  Backup record{};
  std::snprintf(record.REC_ID, sizeof record.REC_ID, "%s", key.c_str());
  record.FIND_BY = 0;
  // A key over eight characters could match another set's row once cut to fit REC_ID.
  if (key.size() > 8 || GetBackupSetUI(record) != 1) return std::nullopt;
  // strnlen stops at the field's end if no terminator is there.
  const std::string log(record.LOG_PTH, strnlen(record.LOG_PTH, sizeof record.LOG_PTH));
  std::string host;
  if (log.empty() || fs::to_host_path(fs::from_utf8(log), host) != fs::ok) return std::nullopt;
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return host;
}

}  // namespace qr::desktop
