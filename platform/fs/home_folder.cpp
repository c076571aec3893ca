#include "platform/fs/home_folder.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/os/user_account.h"

namespace qr::fs {

std::filesystem::path home_folder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  const std::optional<os::user_account> account = os::user_account_of(::geteuid());
  if (account && account->home.starts_with('/')) return account->home;
  return {};
}

}  // namespace qr::fs
