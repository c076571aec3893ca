#include "desktop/app/own_sets_folder.h"

#include "control/control_client.h"
#include "desktop/app/shared_folders.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/security/installed_system.h"

namespace qr::desktop {

std::string own_sets_folder() {
  control::client& service = control::shared_client();
  std::string folder;
  if (!service.connected() || service.OwnSetsFolder(folder) != control::s_ok) return {};
  return folder;
}

std::string default_sets_folder(const std::string& usual) {
  if (!sec::installed_system()) return usual;
  std::string host = own_sets_folder();
  // Short of her own folder, the shared one: a set there is still made new and hers alone.
  if (host.empty()) host = shared_folder_path(fs::program_folder_host(), shared_folder::data);
  std::u16string windows;
  if (fs::to_windows_path(host, windows) != fs::ok) return usual;
  return fs::to_utf8(windows);
}

}  // namespace qr::desktop
