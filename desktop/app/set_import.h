#pragma once
// Importing a backup set file into the catalogue: what the file says before the engine is
// asked to read it. The set's first block holds the volume header text, which for an
// enciphered set carries its key check ("ek="); such a set is imported only once the user
// has given its key.

#include <string>

namespace qr::desktop {

enum class set_file_check {
  plain,       // a set file that can be imported at once
  enciphered,  // the key is asked for first
  not_a_set,   // the name does not end in ".qk7" (message 441)
  missing,     // no such file (message 442)
  unreadable,  // it cannot be opened or read
};

// Looks at the file at `path` (a host or Windows path).
set_file_check check_set_file(const std::string& path);

}  // namespace qr::desktop
