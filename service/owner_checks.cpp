#include "service/owner_checks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "engine/job_owners.h"
#include "service/bus_rights.h"

namespace qr::host {
namespace {

// The owner of `name` in `folder` when it is of `kind` (S_IFDIR, S_IFREG) and not root's; its
// name is never followed when it is a link.
std::optional<uint32_t> owner_in(int folder, std::string_view name, mode_t kind) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return std::nullopt;
  struct stat st {};
  if (folder < 0 || ::fstatat(folder, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      (st.st_mode & S_IFMT) != kind || st.st_uid == 0)
    return std::nullopt;
  return st.st_uid;
}

}  // namespace

bool may_change_set(const sec::identity& caller, std::string_view key, int data_folder) {
  std::optional<uint32_t> owner = engine::set_owner(key);
  if (!owner) owner = owner_in(data_folder, key, S_IFDIR);
  return may_touch(*bus_right_of("CatalogChange"), roles_of(caller), {owner});
}

bool may_delete_log(const sec::identity& caller, std::string_view log_name, int logs_folder) {
  std::optional<uint32_t> owner = engine::log_owner(log_name);
  if (!owner) owner = owner_in(logs_folder, log_name, S_IFREG);
  return may_touch(*bus_right_of("JobLogDelete"), roles_of(caller), {owner});
}

}  // namespace qr::host
