/*
 * Holds one list for the whole process, already in normal form, so a lookup has to convert only
 * the path it is asked about. Loading reads a folder's file into a local list first and then swaps
 * it in, which keeps file access outside the lock.
 */
#include "platform/winbackup/system_file_protection.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <mutex>

#include "platform/fs/name_mapping.h"

namespace qr::winbackup {

namespace {

std::mutex list_lock;
// Whether the list holds any path: asked for every file restored, on several threads at
// once, and almost always answered without the lock or a copy of the path.
std::atomic<bool> any_protected{false};
// Callers hold list_lock for as long as they use the reference.
std::vector<std::u16string>& protected_list() {
  static std::vector<std::u16string> list;
  return list;
}

std::u16string normal_form(std::u16string_view path) {
  std::u16string out(path);
  for (char16_t& c : out) {
    if (c == u'/') c = u'\\';
    // Folds ASCII letters only: "c:/Temp/é.dll" becomes "C:\TEMP\é.dll".
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  }
  return out;
}

}  // namespace

void set_protected_files(std::vector<std::u16string> paths) {
  for (auto& p : paths) p = normal_form(p);
  std::lock_guard lock(list_lock);
  // Set under the lock together with the list, so a reader that sees true and then takes the lock
  // finds the new list.
  any_protected.store(!paths.empty());
  protected_list() = std::move(paths);
}

bool read_protected_files(const std::string& folder, std::vector<std::u16string>& paths) {
  std::ifstream in(folder + "/" + protected_files_name);
  // An absent file is a success that adds nothing; other failures to open are not.
  if (!in) return errno == ENOENT;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(fs::from_utf8(line));
  }
  return !in.bad();
}

bool load_protected_files(const std::string& folder) {
  std::vector<std::u16string> paths;
  const bool ok = read_protected_files(folder, paths);
  set_protected_files(std::move(paths));
  return ok;
}

bool is_file_protected(std::u16string_view windows_path) {
  if (!any_protected.load()) return false;
  const std::u16string wanted = normal_form(windows_path);
  std::lock_guard lock(list_lock);
  for (const auto& p : protected_list())
    if (p == wanted) return true;
  return false;
}

}  // namespace qr::winbackup
