#pragma once
// What an import records of the set it read besides its items: the key of the backup that
// wrote the set, from the set's header. An imported set is known to the catalogue by the
// import's own key, so without it a restore made for the imported set could not tell that set
// from another one of the same layout put at its name. The key goes into the import's job row,
// in its description (DESC), which only the import writes for such a row: "Imported from the
// set <key>", or "Imported from a set without a key" for a set whose header names none. A row
// whose description is neither (blank: an import made before it was recorded, or a backup's
// row) records no key.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qr::catalog {

// The description an import's row carries for a set whose header holds `held_key` (empty:
// none).
std::string imported_set_description(std::string_view held_key);

// The header key a description records (empty: a set without a key); nullopt when it records
// none.
std::optional<std::string> imported_set_key(std::string_view description);

// The header key recorded for the imported set `key` in the job table of the host folder
// `data_folder`; nullopt when its row records none, is not an import's, or cannot be read.
// Read without a lock: a row is put down whole before it is counted.
std::optional<std::string> recorded_import_key(const std::filesystem::path& data_folder,
                                               std::string_view key);

}  // namespace qr::catalog
