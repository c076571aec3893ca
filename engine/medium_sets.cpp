#include "engine/medium_sets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "catalog/volume_links.h"
#include "devices/media_id_file.h"
#include "devices/set_file_namer.h"
#include "engine/bundle/set_identity.h"
#include "engine/catalogued_items.h"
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
  // The drive letter's folder is the service's own: it reads it as the service, also on a job
  // thread acting as a member.
  const sec::service_scope as_service;
  std::string folder;
  const std::u16string root{char16_t(letter), u':', u'\\'};
  std::error_code error;
  if (fs::to_host_path(root, folder) != fs::ok ||
      !std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) {
    contents.other_data = true;
    return contents;
  }
  bool spans = false;
  bool any = false;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    any = true;
    const std::string name = entry->path().filename().string();
    const bool file = entry->is_regular_file(error) && !entry->is_symlink(error);
    if (file && same_name(name, "Media.ID")) {
      dev::media_id id;
      if (dev::read_media_id(dev::media_id_path(char16_t(letter)), id) && id.volume_id != 0)
        add_linked(contents, data_folder, id.volume_id);
      else
        contents.other_data = true;
      continue;
    }
    if (!file || !is_set_file_name(name)) {
      contents.other_data = true;
      continue;
    }
    const std::string held = bundle::identify_set(entry->path().string(), "", {}, {}).held_key;
    if (!held.empty()) {
      add_key(contents, held);
    } else if (dev::span_suffix_number(unistr(name.c_str())) > 1) {
      // A later span carries no header: the catalogue's links of the disc name its set.
      spans = true;
    } else {
      contents.other_data = true;
    }
  }
  // A folder that could not be read to its end, a written disc whose session shows nothing,
  // or spans no link accounts for: what the disc holds cannot all be named.
  if (error || !any || (spans && contents.keys.empty())) contents.other_data = true;
  return contents;
}

std::vector<owned_set> owned_sets(const medium_contents& contents) {
  std::vector<owned_set> sets = recorded_sets(contents.keys);
  if (contents.other_data) sets.push_back({std::string(), std::nullopt});
  return sets;
}

}  // namespace qr::engine
