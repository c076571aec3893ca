#pragma once
// Keys saved to files and put back from them, as the Windows registry's hive calls did
// (save, restore, load, unload, replace at the next start, flush).
//
// A saved key is a file of hive text (hive_format.h): the key's values and every key below it,
// then, behind a second format line, its secrets. Secrets travel with the key, so the file is
// created readable by its owner only (0600) and never over an existing file.
//
// Replacing a first-level key at the next start stands in for Windows's hive files, which
// the system swapped at boot: the new file is read at once (a later change of it changes
// nothing) and kept with the replacement in "<hive>.pending.reg" beside the hive. When the
// service starts, apply_pending_replacements() saves each key's content as it then stands into
// the old file and puts the new content in its place. The service applies replacements as
// root, so an old file is written only in the hive's own folder or in the program folder
// (hive_store.h), reached through no link; a replacement whose old file lies elsewhere is not
// applied. "HARDWARE" of the local machine, which Windows rebuilt at every start and kept
// in no file, answers invalid_handle.

#include <string>
#include <string_view>

#include "platform/registry/reg_key.h"

namespace qr::reg {

inline constexpr char16_t hardware_key[] = u"HARDWARE";

// Saves the key into a new file: already_exists when `file` exists.
result save_key(const key& k, const std::string& file);
// Replaces the key's values, subkeys and secrets with those of the file (a forced restore).
result restore_key(const key& k, const std::string& file);
// Makes the file's content the first-level key `name` of the local machine or the users hive
// until it is unloaded: already_exists when that key exists.
result load_key(hive h, std::u16string_view name, const std::string& file);
// Writes a loaded key back to its file and removes it: invalid_parameter when it was not loaded
// by this process.
result unload_key(hive h, std::u16string_view name);
// Posts the replacement of the first-level key `name` by the content of `new_file`; the old
// content goes to `old_file` when the replacement is applied.
result replace_key(hive h, std::u16string_view name, const std::string& new_file,
                   const std::string& old_file);
// Changes are on disk once a call returns: nothing to flush.
inline result flush_key(const key&) { return ok; }
// Applies every posted replacement of every hive and forgets them; the number that failed.
int apply_pending_replacements();

}  // namespace qr::reg
