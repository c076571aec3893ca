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

// The text of the key prompt for the set at `path` (a host or Windows path). The set is named
// as the program names every file, by its drive path; a file on no drive by its name alone,
// never by a folder of the machine underneath the drives.
std::string set_key_prompt(const std::string& path);

// The script handed over with the import of an enciphered set: the key it is read with, and
// nothing else (the set is named by the request).
std::string import_key_script(const std::string& key);

}  // namespace qr::desktop
