#include "service/owner_checks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "engine/job_owners.h"
#include "engine/set_rights.h"
#include "platform/security/groups.h"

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

bool owned_by(const std::optional<uint32_t>& owner, const sec::identity& caller) {
  return owner && *owner == caller.uid;
}

}  // namespace

bool may_change_set(const sec::identity& caller, std::string_view key, int data_folder) {
  std::optional<uint32_t> owner = engine::set_owner(key);
  if (!owner) owner = owner_in(data_folder, key, S_IFDIR);
  return engine::judge(engine::roles_of(caller), engine::set_use::change_rows,
                       {{std::string(key), owner}})
      .allowed();
}

bool may_delete_log(const sec::identity& caller, std::string_view log_name, int logs_folder) {
  if (sec::is_administrator(caller)) return true;
  if (const auto owner = engine::log_owner(log_name)) return *owner == caller.uid;
  return owned_by(owner_in(logs_folder, log_name, S_IFREG), caller);
}

}  // namespace qr::host
