#pragma once
// Where the online-database providers put their files back: the locations a backup interface
// names (a type character, then the path), kept from backup to restore in certDBLoc.txt, one
// CR LF line each: the log directory as 'L' and the checkpoint directory as 'C' before the
// path, any other location with its own type character. Locations and stream names read back
// from a set become restore targets, so only absolute drive paths without ".." are used.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qr::sysstate {

inline constexpr uint8_t location_log_folder = 0x82;
inline constexpr uint8_t location_checkpoint_folder = 0x83;
inline constexpr char locations_file_name[] = "certDBLoc.txt";

struct database_location {
  uint8_t type = 0;
  std::string path;
};

// The file's text for the locations in their order.
std::string locations_text(const std::vector<database_location>& locations);
// The locations of the file's text, each line one location (its first byte the type); nothing
// when a line is not a safe target.
std::optional<std::vector<database_location>> read_locations(const std::string& text);
// "X:\..." with no ".." among its parts and no control characters.
bool safe_drive_path(const std::string& path);

}  // namespace qr::sysstate
