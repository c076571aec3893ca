#include "engine/item/link_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/item/confined_folder.h"
#include "platform/fs/path_mapping.h"

namespace qr::engine {

namespace {

// readlink into a buffer one byte larger than any accepted text, so a longer one shows.
template <typename Read>
bool read_text(Read read, std::string& text) {
  std::vector<char> buffer(max_link_text + 1);
  errno = 0;
  const ssize_t n = read(buffer.data(), buffer.size());
  if (n < 0 || size_t(n) > max_link_text) return false;
  text.assign(buffer.data(), size_t(n));
  return true;
}

}  // namespace

bool read_link_text(const unistr& path, std::string& text) {
  std::string host;
  if (fs::to_host_path(path.view(), host) != fs::ok) return false;
  return read_text([&](char* b, size_t n) { return ::readlink(host.c_str(), b, n); }, text);
}

fs::result create_link(const restore_place& place, const std::string& text,
                       fs::file_time accessed, fs::file_time written) {
  confined_folder folder;
  const fs::result opened = folder.open(place, true);
  if (opened != fs::ok) return opened;
  const timespec times[2] = {
      accessed ? fs::to_timespec(accessed) : timespec{0, UTIME_OMIT},
      written ? fs::to_timespec(written) : timespec{0, UTIME_OMIT}};
  return folder.replace_leaf([&](const char* temp) {
    if (::symlinkat(text.c_str(), folder.fd(), temp) != 0) return -1;
    // The link's own times, where the file system keeps them; a link that cannot take them is
    // still the link.
    (void)::utimensat(folder.fd(), temp, times, AT_SYMLINK_NOFOLLOW);
    return 0;
  });
}

link_check compare_link(const restore_place& place, const std::string& text) {
  confined_folder folder;
  if (folder.open(place, false) != fs::ok) return link_check::missing;
  std::string found;
  if (!read_text([&](char* b, size_t n) {
        return ::readlinkat(folder.fd(), folder.leaf().c_str(), b, n);
      }, found))
    return errno == ENOENT ? link_check::missing : link_check::differs;
  return found == text ? link_check::same : link_check::differs;
}

}  // namespace qr::engine
