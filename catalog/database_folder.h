#pragma once
// The program database folder: the text the caller gave (a Windows path, possibly beginning
// with a root such as "~x/"), kept with exactly one trailing backslash as the base of every
// name the catalogue appends, and the host folder it stands for through the drive map. Table
// files and job folders are only ever named directly inside it, job folders only by keys that
// the catalogue takes (foundation/job_key.h), so neither a caller's key nor a key read from a table
// reaches elsewhere.

#include <filesystem>
#include <string>
#include <string_view>

namespace qr::catalog {

// The sub-folder in which a backup of the program database takes its copy of the catalogue
// (CopyTables), emptied and removed at the backup's end.
inline constexpr char catalogue_copy_folder[] = "Database";

class database_folder {
 public:
  // Stores the folder. False (and nothing mapped) when the text is empty or the drive map
  // has no place for it.
  bool set(std::string_view windows_text);
  void clear();

  bool mapped() const { return !host_.empty(); }
  // With its trailing backslash; empty when none is set.
  const std::string& text() const { return text_; }
  const std::filesystem::path& host() const { return host_; }

  // A file directly in the folder (one of the catalogue's own names).
  std::filesystem::path file(std::string_view name) const { return host_ / name; }
  // The folder of a job, or an empty path when `key` is not a job key or no folder is set.
  std::filesystem::path job_folder(std::string_view key) const;
  // A file in a job's folder, or an empty path as above.
  std::filesystem::path job_file(std::string_view key, std::string_view name) const;

 private:
  std::string text_;
  std::filesystem::path host_;
};

// The host folder of a Windows folder path (roots expanded); false when it has none.
bool host_folder_of(std::string_view windows_text, std::filesystem::path& out);

}  // namespace qr::catalog
