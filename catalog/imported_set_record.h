#pragma once
// What the catalogue records of the set a job row stands for: the key in that set's header.
// A backup writes its own key into the header of the set it makes, so its row needs nothing
// more. An imported set is known to the catalogue by the import's own key, so without more a
// restore made for the imported set could not tell that set from another one of the same
// layout put at its name: the import puts the key of the backup that wrote the set into its
// job row's description (DESC), which only the import writes for such a row: "Imported from
// the set <key>", or "Imported from a set without a key" for a set whose header names none.
// An import's row made before that was recorded (its description blank, or, older still, a
// row recorded as a backup's whose SCRIPT_PTH names the set read, import_rows.h) records no
// key.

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

// What the job table holds of the set it keeps under a key.
struct recorded_set {
  enum class row { none, backup, import };
  row kind = row::none;  // none: no live backup or import row of the key could be read
  // The key in the set's header: a backup's own, or the one its import recorded (empty: a set
  // without a key); nullopt for an import made before that was recorded, or without a row.
  std::optional<std::string> header_key;
};

// What the job table of the host folder `data_folder` records of the set `key`, from its
// last live row of a backup or an import under that key. Read without a lock: a row is put
// down whole before it is counted.
recorded_set recorded_set_of(const std::filesystem::path& data_folder, std::string_view key);

}  // namespace qr::catalog
