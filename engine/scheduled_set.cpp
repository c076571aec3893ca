#include "engine/scheduled_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "foundation/dir_scan.h"
#include "foundation/path_names.h"
#include "foundation/results.h"
#include "foundation/unc_files.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_mapping.h"

namespace qr::engine {
namespace {

constexpr char disk_scheme[] = "disk://";
constexpr size_t disk_scheme_length = 7;
constexpr char work_suffix[] = "~new";
constexpr char set_extension[] = ".qk7";

// The set path of a disk URL without its ".qk7" (any case), split into folder (with its
// last backslash) and base name.
bool split_set_path(const unistr& device_url, std::string& folder, std::string& base) {
  std::string path = device_url.str();
  if (path.rfind(disk_scheme, 0) != 0) return false;
  path.erase(0, disk_scheme_length);
  unistr stripped(path.c_str());
  strip_extension(stripped, u".qk7");
  path = stripped.str();
  const size_t slash = path.find_last_of('\\');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
  return !base.empty();
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The span part of a set file name of `base`: "" for base.qk7, "_002" for base_002.qk7;
// false for names of other sets.
bool set_file_of(const std::string& name, const std::string& base, std::string& span) {
  if (name.size() < base.size() + 4 || name.compare(0, base.size(), base) != 0) return false;
  const std::string rest = name.substr(base.size());
  if (!equal_ignoring_case(rest.substr(rest.size() - 4), set_extension)) return false;
  span = rest.substr(0, rest.size() - 4);
  if (span.empty()) return true;
  if (span.size() < 4 || span[0] != '_') return false;
  for (size_t i = 1; i < span.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(span[i]))) return false;
  return true;
}

// Whether the file is the job user's own regular file of one name (`missing`: what to say when
// nothing is there). In a folder others may write, a file another user made at a span's or a
// work set's name must be neither renamed into the set nor removed with it.
bool own_set_file(const std::string& windows_path, bool missing = false) {
  std::string host;
  if (fs::to_host_path(unistr(windows_path.c_str()).view(), host) != fs::ok) return false;
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) return missing && errno == ENOENT;
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// The names in the folder that are the job user's own set files of `base`, with their span
// parts.
std::vector<std::pair<std::string, std::string>> set_files(const std::string& folder,
                                                           const std::string& base) {
  std::vector<std::pair<std::string, std::string>> found;
  dir_scan scan;
  for (int r = scan.first(unistr((folder + "*.*").c_str())); r == result_ok; r = scan.next()) {
    const std::string name = unistr(scan.info().name_view()).str();
    std::string span;
    if (set_file_of(name, base, span) && own_set_file(folder + name))
      found.emplace_back(name, span);
  }
  return found;
}

}  // namespace

unistr dated_set_name(const unistr& open_text, const std::tm& local) {
  unistr name(open_text);
  strip_extension(name, u".qk7");
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%s", std::asctime(&local));
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, " (%.7s%.4s %d.%02d%s)", stamp + 4, stamp + 20, hour,
                local.tm_min, local.tm_hour >= 12 ? "PM" : "AM");
  name.append(suffix);
  ensure_extension(name, u".qk7");
  return name;
}

bool set_file_replaceable(const unistr& device_url) {
  const std::string url = device_url.str();
  return url.rfind(disk_scheme, 0) == 0 && own_set_file(url.substr(disk_scheme_length), true);
}

unistr overwrite_work_url(const unistr& device_url) {
  std::string folder;
  std::string base;
  if (!split_set_path(device_url, folder, base)) return device_url;
  return unistr((disk_scheme + folder + base + work_suffix + set_extension).c_str());
}

bool replace_with_work_set(const unistr& device_url) {
  std::string folder;
  std::string base;
  if (!split_set_path(device_url, folder, base)) return false;
  const std::string work = base + work_suffix;
  const auto work_files = set_files(folder, work);
  if (work_files.empty()) return false;
  for (const auto& [name, span] : set_files(folder, base)) unc_remove(unistr((folder + name).c_str()));
  bool moved = true;
  for (const auto& [name, span] : work_files) {
    const unistr from((folder + name).c_str());
    const unistr to((folder + base + span + set_extension).c_str());
    moved = fs::move_file(expand_path(from).view(), expand_path(to).view(), true) == fs::ok && moved;
  }
  return moved;
}

void remove_set_files(const unistr& device_url) {
  std::string folder;
  std::string base;
  if (!split_set_path(device_url, folder, base)) return;
  for (const auto& [name, span] : set_files(folder, base)) unc_remove(unistr((folder + name).c_str()));
}

}  // namespace qr::engine
