/*
 * Writes a table's unsaved edits to a file of their own and finds that file again at a later
 * start. Writing and finding both build the file name with kept_name, so a table path leads to the
 * same file each time. An empty path stands for failure when writing and for no kept edits when
 * finding.
 */
#include "tapeconf/unsaved_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/user_state_folder.h"
#include "platform/os/whole_write.h"

namespace qr {
namespace {

constexpr char kept_folder[] = "tapeconf";
constexpr char kept_suffix[] = ".unsaved.xml";

bool plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '-' || c == '_';
}

// The kept file's name: the table's path made one plain file name, its ".xml" dropped.
std::string kept_name(const std::string& table_path) {
  std::string name = table_path;
  // C:\t\mine.xml becomes C__t_mine.xml here, then C__t_mine.unsaved.xml below.
  for (char& c : name)
    if (!plain(c)) c = '_';
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) name.resize(name.size() - 4);
  return name + kept_suffix;
}

}  // namespace

std::filesystem::path unsaved_table_path(const std::string& table_path) {
  const std::filesystem::path state = fs::user_state_folder_name();
  if (state.empty()) return {};
  return state / kept_folder / kept_name(table_path);
}

std::filesystem::path keep_unsaved_table(const drive_table& table) {
  std::filesystem::path state;
  if (!fs::user_state_folder(state)) return {};
  // The state folder is the user's alone (0700), so the names below it are too.
  const std::filesystem::path folder = state / kept_folder;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  const std::filesystem::path kept = folder / kept_name(table.file_name());
  const std::filesystem::path temp = kept.string() + ".new";
  ::unlink(temp.c_str());
  // O_EXCL fails on an existing file, which is why a ".new" file left by an interrupted run is
  // unlinked first.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  // Synced before the rename, so the kept name never stands for text that has not reached the
  // disk.
  const bool written = os::write_whole(fd, table.to_xml()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), kept.c_str()) != 0) {
    ::unlink(temp.c_str());
    return {};
  }
  return kept;
}

std::filesystem::path kept_unsaved_table(const std::string& table_path) {
  const std::filesystem::path kept = unsaved_table_path(table_path);
  struct stat st {};
  // lstat sees a symbolic link as a link, so S_ISREG turns it down; a file owned by another user
  // is ignored too.
  if (kept.empty() || ::lstat(kept.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid())
    return {};
  return kept;
}

std::string kept_table_question(const std::string& table_path,
                                const std::filesystem::path& kept) {
  return "tapeconf was ended before your changes to the table " + table_path +
         " were saved. They were kept in " + kept.string() +
         ".\n\nYes opens the changes (OK then saves them over the table), No opens the table as "
         "it was saved and deletes the kept changes, Cancel opens the table as it was saved and "
         "keeps the changes for a later start.";
}

}  // namespace qr
