#pragma once
// Whose a file is, for programs that read what another user may have left in a shared
// folder: a file is trusted only when it is a plain file (never a link) that belongs to root
// or to the user the program runs as.

#include <string_view>

namespace qr::fs {

// False as well when the path cannot be mapped or the file does not exist.
bool owned_by_root_or_caller(std::u16string_view windows_path);

}  // namespace qr::fs
