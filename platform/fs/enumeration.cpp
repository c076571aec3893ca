/*
 * Turns a Windows pattern into a sorted snapshot of matching entries. The shorter overloads end in
 * the last one, which splits the pattern, maps the folder, and either looks up a single name or
 * reads the folder in stages: collect matching names, read their status (possibly on several
 * threads), drop those whose status failed, then sort. Until the drop, entries, host_names and
 * listed share one index, so none may be reordered earlier. A kept folder outlives the listing
 * through its own duplicate descriptor.
 */
#include "platform/fs/enumeration.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/drive_open.h"
#include "platform/fs/name_compare.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/wildcard.h"

namespace qr::fs {
namespace {

int dot_rank(std::u16string_view name) { return name == u"." ? 0 : name == u".." ? 1 : 2; }

bool listed_before(const find_entry& a, const find_entry& b) {
  if (dot_rank(a.name) != dot_rank(b.name)) return dot_rank(a.name) < dot_rank(b.name);
  const int c = compare_ignoring_case(a.name, b.name);
  // std::sort needs one strict order, so names equal but for case fall back to code units:
  // "README" precedes "readme", since 'R' is 0x52 and 'r' is 0x72.
  return c != 0 ? c < 0 : a.name < b.name;
}

std::string child_path(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Relaxed order is enough, as the count guards no other data.
std::atomic<size_t> folders_held{0};

// Opens the folder to list: within its drive when it is to be kept (what is later opened
// through it then lies on the drive however its path was linked meanwhile), else by its path.
DIR* open_listing(std::u16string_view folder, const std::string& host_folder, bool kept,
                  result& failure) {
  if (!kept) {
    DIR* dir = ::opendir(host_folder.c_str());
    if (dir == nullptr) failure = errno == ENOENT ? path_not_found : from_errno(errno);
    return dir;
  }
  int fd = -1;
  const result r = open_in_drive(folder, O_RDONLY | O_DIRECTORY, fd);
  if (r != ok) {
    failure = r == file_not_found ? path_not_found : r;
    return nullptr;
  }
  // On success the stream owns fd and closedir closes it; on failure fd is still ours, and errno
  // is read before close can change it.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    failure = from_errno(errno);
    ::close(fd);
  }
  return dir;
}

}  // namespace

listed_folder::listed_folder(int fd, std::string host_path)
    : fd_(fd), host_path_(std::move(host_path)) {
  folders_held.fetch_add(1, std::memory_order_relaxed);
}

listed_folder::~listed_folder() {
  if (fd_ >= 0) ::close(fd_);
  folders_held.fetch_sub(1, std::memory_order_relaxed);
}

size_t listed_folder::held() { return folders_held.load(std::memory_order_relaxed); }

result find_files(std::u16string_view pattern, std::vector<find_entry>& entries) {
  return find_files(pattern, entries, spread_fn());
}

result find_files(std::u16string_view pattern, std::vector<find_entry>& entries,
                  const spread_fn& spread) {
  return find_files(pattern, entries, spread, listing_options{});
}

result find_files(std::u16string_view pattern, std::vector<find_entry>& entries,
                  const spread_fn& spread, const listing_options& options) {
  entries.clear();
  if (options.kept) options.kept->reset();
  const size_t cut = pattern.find_last_of(u"\\/");
  std::u16string folder;
  std::u16string_view last;
  if (cut != std::u16string_view::npos) {
    folder = std::u16string(pattern.substr(0, cut + 1));
    last = pattern.substr(cut + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    folder = std::u16string(pattern.substr(0, 2)) + u"\\";
    last = pattern.substr(2);
  } else {
    folder = u".";
    last = pattern;
  }
  if (last.empty()) return file_not_found;

  std::string host_folder;
  drive_entry drive;
  if (result r = to_host_path(folder, host_folder, &drive); r != ok) return r;

  if (!has_wildcards(last)) {
    find_entry entry;
    std::string host;
    if (result r = to_host_path(pattern, host); r != ok) return r;
    // A missing folder stays distinct; other failures read as nothing found.
    if (result r = get_host_file_status(host, entry.status); r != ok)
      return r == path_not_found ? r : file_not_found;
    const size_t slash = host.rfind('/');
    entry.name = windows_name(slash == std::string::npos ? host : host.substr(slash + 1));
    entries.push_back(std::move(entry));
    return ok;
  }

  const bool drive_root = (drive.letter || !drive.share.empty()) && host_folder == drive.folder;
  result failure = ok;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(
      open_listing(folder, host_folder, options.kept != nullptr, failure), ::closedir);
  if (!dir) return failure;
  std::vector<std::string> host_names;
  while (const dirent* d = ::readdir(dir.get())) {
    std::string host_name = d->d_name;
    const bool dot = host_name == "." || host_name == "..";
    if (dot && drive_root) continue;
    find_entry entry;
    entry.name = windows_name(host_name);
    if (!wildcard_match(last, entry.name)) continue;
    entries.push_back(std::move(entry));
    host_names.push_back(std::move(host_name));
  }
  // Each entry is looked at through the open folder: one whose path is too long for the
  // system is listed all the same, so that those who scan it can say what they leave out.
  const int folder_fd = ::dirfd(dir.get());
  // One char per entry rather than vector<bool>, whose packed bits would make threads write the
  // same byte. Each read_status call writes only to slot i, and neither vector is resized
  // meanwhile.
  std::vector<char> listed(entries.size(), 0);
  const auto read_status = [&](size_t i) {
    const std::string host = child_path(host_folder, host_names[i]);
    listed[i] = get_host_file_status_at(folder_fd, host_names[i], host, entries[i].status,
                                        options.stored_attributes) == ok;
  };
  if (spread && entries.size() > 1)
    spread(entries.size(), read_status);
  else
    for (size_t i = 0; i < entries.size(); ++i) read_status(i);
  if (options.kept) {
    // The stream's descriptor closes with dir below, so the kept folder needs its own duplicate.
    // If that fails, the listing still goes on with no folder kept. The duplicate shares the
    // directory's read position, already moved by the reading above.
    const int held = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    if (held >= 0) *options.kept = std::make_shared<const listed_folder>(held, host_folder);
  }
  dir.reset();
  // Closes the gaps in place: with listed 1, 0, 1, entry 2 moves to slot 1 and two remain. The
  // test against i avoids moving an entry onto itself.
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (listed[i]) {
      if (kept != i) entries[kept] = std::move(entries[i]);
      entries[kept].host_name = std::move(host_names[i]);
      ++kept;
    }
  entries.resize(kept);
  std::sort(entries.begin(), entries.end(), listed_before);
  return entries.empty() ? file_not_found : ok;
}

}  // namespace qr::fs
