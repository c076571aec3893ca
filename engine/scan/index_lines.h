#pragma once
// Index lines: one-line XML fragments that describe the machine, drives, folders and files of
// a backup set. They are stored in the bundle stream and read back by an import, which takes
// the values of an element line by position, so the attribute order and the quoting are part
// of the format. Names go in as they are; see index_escape.h for the two exceptions.

#include <cstdint>
#include <string>

#include "engine/item/file_index_text.h"

namespace qr::engine {

inline constexpr char index_inclusions_open[] = "<inclusions>";
inline constexpr char index_inclusions_close[] = "</inclusions>";
inline constexpr char index_path_open[] = "<path>";
inline constexpr char index_path_close[] = "</path>";
inline constexpr char index_drive_close[] = "</harddrive>";
inline constexpr char index_folder_close[] = "</folder>";
inline constexpr char index_abstraction_open[] = "<abstraction>";
inline constexpr char index_abstraction_close[] = "</abstraction>";

inline constexpr int icon_drive = 0;
inline constexpr int icon_folder = 1;
inline constexpr int icon_file = -1;

enum class index_kind { none, file, folder, drive, plugin_root, plugin_object };

// The values of one element line: its name and path, then its numbers in the order they are
// written.
struct index_entry : index_numbers {
  index_kind kind = index_kind::none;
  std::string name;
  std::string path;
  // A value of a line this system writes (a file's, folder's or drive's) that should be a
  // number is not one: the line is damaged, and the values read from it may be wrong.
  bool numbers_damaged = false;
};

std::string machine_line(const std::string& computer, const std::string& user);
std::string drive_line(const std::string& name, const std::string& path, int fattr,
                       uint32_t doffset, int seq, int nonselect);
// A folder line; `ftime` is the modification time already as decimal text.
std::string folder_line(const std::string& name, const std::string& path, const std::string& ftime,
                        int fattr, uint32_t doffset, int seq, int nonselect);

// Reads an element line (file, folder, drive, plug-in root or object). False for structure
// lines and anything else. Values missing from a cut line stay empty or 0; an empty value is
// a value of its own.
bool read_index_line(const std::string& line, index_entry& out);

}  // namespace qr::engine
