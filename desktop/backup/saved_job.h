#pragma once
// Reading a saved backup job back (the backup view's Open): the job's name, its destination
// and its device from the job file, read-only and through the XML reader. The selection list
// and the option file beside it are read by their own readers (selection_list.h,
// job_options_ini.h).
//
// A job file is outside input: it is read only up to a size limit, every text taken from it
// is bounded (the name to the name field's 60 characters, paths to 259), and a file that is
// not a job script is refused as a whole.

#include <string>

namespace qr::desktop {

inline constexpr size_t job_name_limit = 60;
inline constexpr size_t job_path_limit = 259;
// Larger files are not job scripts the view wrote.
inline constexpr size_t job_file_limit = 16u << 20;

struct saved_job {
  std::string name;         // the bkpscript's name
  std::string set_path;     // the writedevice's set path without its scheme
  std::string destination;  // what the destination field shows: the set path's folder
  bool has_device = false;  // the file names a device
  std::string device_row;   // the combo row to select: "Disk", or the device's name
};

enum class saved_job_status {
  read,
  denied,      // the user may not read it
  unreadable,  // it cannot be opened for another reason, is no file or is too large
  not_a_job,   // it is not well-formed, or no backup job script
};

saved_job_status read_saved_job(const std::string& path, saved_job& job);
// The same over the file's text.
saved_job_status parse_saved_job(const std::string& text, saved_job& job);

// What the user is told of a job file at `path` that was not read, and why.
std::string saved_job_refusal(const std::string& path, saved_job_status status);

}  // namespace qr::desktop
