#pragma once
// The edits tapeconf was made to end in without a word (SIGTERM at a logout): nothing is
// asked then and nothing is lost. The table as shown is kept in the user's own state folder,
// as "tapeconf/<table>.unsaved.xml" below $XDG_STATE_HOME/quorkeeper (~/.local/state/
// quorkeeper), <table> being the table's path with every character other than letters,
// digits, '.', '-' and '_' made '_'. The next start for that table offers the kept edits; it
// leaves the table file itself alone until the user saves.

#include <filesystem>
#include <string>

#include "devices/scsi/drive_table.h"

namespace qr {

// Where the edits of the table at `table_path` are kept; empty when the user has no state
// folder.
std::filesystem::path unsaved_table_path(const std::string& table_path);

// Keeps `table` (its text as it would be saved) for the table file it names, owner-only and
// whole or not at all; the file it was kept in, or empty when it could not be written.
std::filesystem::path keep_unsaved_table(const drive_table& table);

// The kept edits of the table at `table_path`: the kept file, or empty when there are none.
std::filesystem::path kept_unsaved_table(const std::string& table_path);

// The question the next start asks when edits of the table were kept.
std::string kept_table_question(const std::string& table_path,
                                const std::filesystem::path& kept);

}  // namespace qr
