#pragma once
// The catalogue keeps a network inclusion under its share: "\\server\share\dir\x" is recorded
// as the drive "\\server\share", so every inclusion on one share lands under one drive row,
// whatever the length of the server name. A text that is not a UNC path, or one naming no
// share yet, is returned whole.

#include <string>

namespace qr::engine {

bool is_unc_path(const std::string& path);
std::string unc_share_root(const std::string& path);

}  // namespace qr::engine
