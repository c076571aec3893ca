#include "desktop/app/own_sets_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "desktop/app/shared_folders.h"
#include "platform/fs/guarded_open.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/security/installed_system.h"

namespace qr::desktop {
namespace {

std::string user_name() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_name)
    return {};
  return found->pw_name;
}

}  // namespace

std::string own_sets_folder(const std::string& program_folder) {
  const std::string name = user_name();
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') return {};
  const std::string data = shared_folder_path(program_folder, shared_folder::data);
  fs::guard_result why;
  fs::entry_rule shared;
  shared.kind = fs::entry_kind::folder;
  const int base = fs::guarded_open(data, O_RDONLY, shared, why);
  if (base < 0) return {};
  fs::entry_rule own;
  own.kind = fs::entry_kind::folder;
  own.owner = ::geteuid();
  own.owner_writes_alone = true;
  const int folder = fs::guarded_make_folder(base, name, 0700, own, why);
  ::close(base);
  if (folder < 0) return {};
  ::close(folder);
  return data + "/" + name;
}

std::string default_sets_folder(const std::string& usual) {
  if (!sec::installed_system()) return usual;
  const std::string program_folder = fs::program_folder_host();
  std::string host = own_sets_folder(program_folder);
  // Short of her own folder, the shared one: a set there is still made new and hers alone.
  if (host.empty()) host = shared_folder_path(program_folder, shared_folder::data);
  std::u16string windows;
  if (fs::to_windows_path(host, windows) != fs::ok) return usual;
  return fs::to_utf8(windows);
}

}  // namespace qr::desktop
