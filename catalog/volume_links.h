#pragma once
// The sets the catalogue links to one medium (MEDBKP.DBF): what the service itself recorded
// when its jobs wrote or imported them onto the medium, so that whoever asks who may erase or
// write over a medium learns its sets from the service's record, not from the medium alone.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qr::catalog {

// The keys of the sets with a live link to the volume `vol_id` in the link table of the host
// folder `data_folder`, each once, in the table's order; an empty list when none is linked,
// nullopt when the table is there and cannot be read. Read without a lock: a row is put down
// whole before it is counted.
std::optional<std::vector<std::string>> volume_set_keys(const std::filesystem::path& data_folder,
                                                        uint32_t vol_id);

}  // namespace qr::catalog
