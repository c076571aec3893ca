#include "engine/scan/share_root.h"

namespace qr::engine {

bool is_unc_path(const std::string& path) { return path.rfind("\\\\", 0) == 0; }

std::string unc_share_root(const std::string& path) {
  if (!is_unc_path(path)) return path;
  // The separator after the server, then the one after the share.
  const size_t server_end = path.find('\\', 2);
  if (server_end == std::string::npos) return path;
  const size_t share_end = path.find('\\', server_end + 1);
  if (share_end == std::string::npos) return path;
  return path.substr(0, share_end);
}

}  // namespace qr::engine
