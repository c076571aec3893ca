#include "engine/medium_sets.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "catalog/volume_links.h"
#include "devices/media_id_file.h"
#include "devices/set_file_namer.h"
#include "engine/bundle/bundle_format.h"
#include "engine/bundle/volume_header.h"
#include "engine/catalogued_items.h"
#include "platform/fs/guarded_open.h"
#include "platform/fs/path_mapping.h"
#include "platform/security/thread_identity.h"

namespace qr::engine {
namespace {

void add_key(medium_contents& contents, const std::string& key) {
  if (std::find(contents.keys.begin(), contents.keys.end(), key) == contents.keys.end())
    contents.keys.push_back(key);
}

// The catalogue's links to the volume; a table that cannot be read leaves them untold.
void add_linked(medium_contents& contents, const unistr& data_folder, uint32_t volume) {
  const std::filesystem::path folder = catalogue_host_folder(data_folder);
  const std::optional<std::vector<std::string>> linked =
      folder.empty() ? std::nullopt : catalog::volume_set_keys(folder, volume);
  if (!linked) {
    contents.other_data = true;
    return;
  }
  for (const std::string& key : *linked) add_key(contents, key);
}

bool same_name(const std::string& a, const char* b) {
  const std::string other(b);
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_set_file_name(const std::string& name) {
  return name.size() > 4 && same_name(name.substr(name.size() - 4), ".qk7");
}

// The key the header of the set file `name` in `folder` names (its first block is the volume
// header), read through a descriptor of its own; empty when it names none.
std::string header_key(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  uint8_t head[bundle::header_size + bundle::volume_header_size];
  const bool read = ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
  ::close(fd);
  uint8_t raw[bundle::header_size];
  std::memcpy(raw, head, sizeof raw);
  const bundle::block_header first = bundle::decode_header(raw);
  if (!read || first.tag != bundle::tag_volume || bundle::block_damaged(first)) return {};
  return bundle::volume_field(head + bundle::header_size, bundle::volume_header_size,
                              bundle::volume_field_id)
      .substr(0, 8);
}

}  // namespace

medium_contents tape_contents(const unistr& data_folder, uint32_t volume, bool blank) {
  medium_contents contents;
  if (volume == 0) {
    // No header of ours: a blank tape holds nothing, another one data nobody is recorded for.
    contents.other_data = !blank;
    return contents;
  }
  // The set that began the tape is its volume's id, whatever the catalogue still keeps.
  char first[16];
  std::snprintf(first, sizeof first, "%08x", volume);
  add_key(contents, first);
  add_linked(contents, data_folder, volume);
  return contents;
}

medium_contents disc_contents(const unistr& data_folder, char letter, bool blank) {
  medium_contents contents;
  if (blank) return contents;
  // The drive letter's folder tells of the disc only as the service's own, which the disc
  // library lays out and nobody else writes (as the library takes it): it is opened guarded,
  // read as the service (also on a job thread acting as a member) and through its descriptor.
  const sec::service_scope as_service;
  std::string folder;
  const std::u16string root{char16_t(letter), u':', u'\\'};
  fs::guard_result why;
  const int view = fs::to_host_path(root, folder) == fs::ok
                       ? fs::guarded_open(folder, O_RDONLY | O_DIRECTORY,
                                          {fs::entry_kind::folder, ::geteuid(), true, false}, why)
                       : -1;
  DIR* listing = view >= 0 ? ::fdopendir(::fcntl(view, F_DUPFD_CLOEXEC, 0)) : nullptr;
  if (listing == nullptr) {
    if (view >= 0) ::close(view);
    contents.other_data = true;
    return contents;
  }
  bool spans = false;
  bool any = false;
  for (const dirent* entry; (entry = ::readdir(listing)) != nullptr;) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    any = true;
    struct stat st {};
    const bool file = ::fstatat(view, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(st.st_mode);
    if (file && same_name(name, "Media.ID")) {
      dev::media_id id;
      const int fd = ::openat(view, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      FILE* text = fd >= 0 ? ::fdopen(fd, "r") : nullptr;
      if (text != nullptr && dev::read_media_id(text, id) && id.volume_id != 0)
        add_linked(contents, data_folder, id.volume_id);
      else
        contents.other_data = true;
      if (text != nullptr)
        std::fclose(text);
      else if (fd >= 0)
        ::close(fd);
      continue;
    }
    if (!file || !is_set_file_name(name)) {
      contents.other_data = true;
      continue;
    }
    const std::string held = header_key(view, name);
    if (!held.empty()) {
      add_key(contents, held);
    } else if (dev::span_suffix_number(unistr(name.c_str())) > 1) {
      // A later span carries no header: the catalogue's links of the disc name its set.
      spans = true;
    } else {
      contents.other_data = true;
    }
  }
  ::closedir(listing);
  ::close(view);
  // A written disc whose session shows nothing, or spans no link accounts for: what the disc
  // holds cannot all be named.
  if (!any || (spans && contents.keys.empty())) contents.other_data = true;
  return contents;
}

std::vector<owned_set> owned_sets(const medium_contents& contents) {
  std::vector<owned_set> sets = recorded_sets(contents.keys);
  if (contents.other_data) sets.push_back({std::string(), std::nullopt});
  return sets;
}

}  // namespace qr::engine
