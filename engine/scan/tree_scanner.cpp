#include "engine/scan/tree_scanner.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bundle/transport_callbacks.h"
#include "engine/item/body_read_ahead.h"
#include "engine/item/file_filters.h"
#include "engine/item/item_text.h"
#include "engine/item/item_texts.h"
#include "engine/scan/index_lines.h"
#include "engine/scan/scan_item.h"
#include "engine/scan/share_root.h"
#include "foundation/dir_scan.h"
#include "foundation/path_roots.h"
#include "foundation/results.h"
#include "foundation/side_by_side.h"
#include "foundation/xml_search.h"
#include "platform/fs/file_attributes.h"

namespace qr::engine {
namespace {

constexpr size_t max_components = 255;
// Listings keep their folders open, so that their files are opened and marked below them by
// name, while at most this many folders are held so in all: well inside the 1,024 descriptors
// a process is given, whatever else the job holds. A folder listed past it is not kept, and
// its files are reached by their paths as before. The scan's thread and the walk's lister
// both list, so the count may pass it by one listing.
constexpr size_t most_folders_held = 256;

bool is_folder(const file_info& info) { return listing_walk::is_folder(info); }

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(part);
  if (out.size() > max_components) out.resize(max_components);
  return out;
}

std::string computer_name() {
  char name[256] = {};
  return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

std::string name_of(const file_info& info) { return unistr(info.name_view()).str(); }

std::string without_trailing_separator(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// Whether a set's item name can hold the item's path: the name is its scheme and path, in the
// transport's path field with its NUL.
bool fits_item_name(const char* scheme, const std::string& path) {
  return std::strlen(scheme) + path.size() < sizeof bundle::BUNDLE_TRANSPORT_S{}.path;
}

}  // namespace

tree_scanner::tree_scanner(bundle::BUNDLE_TRANSPORT_S& transport, item_job& job,
                           xml_node* exclusions)
    : t_(transport),
      job_(job),
      exclusions_(exclusions),
      walk_([](const std::string& folder) { return list_folder(folder); },
            [this](const std::string& path, const file_info&) { return enters_folder(path); },
            listing_walk::listed_on::own_thread) {}

listing_walk::listing tree_scanner::list_folder(const std::string& folder) {
  const std::string pattern = without_trailing_separator(folder) + "\\*.*";
  // The listing is a snapshot taken once; files first, then folders.
  auto hits = std::make_shared<folder_listing>();
  dir_scan found;
  fs::shared_listed_folder kept;
  fs::listing_options options;
  if (fs::listed_folder::held() < most_folders_held) options.kept = &kept;
  // Each entry's status read may wait on the disk (its inode, its attribute block): a big
  // folder's are read side by side.
  const fs::spread_fn side_by_side = [](size_t count, const std::function<void(size_t)>& step) {
    run_side_by_side(count, step);
  };
  if (found.first(unistr(pattern.c_str()), side_by_side, options) != result_ok) return nullptr;
  // Records are large (their names are fixed fields): room is made once, not grown by copying.
  hits->entries.reserve(found.count());
  hits->found.reserve(found.count());
  do {
    const std::u16string_view name = found.info().name_view();
    if (name == u"." || name == u"..") continue;
    hits->entries.push_back(found.info());
    hits->found.push_back(scanned_file{kept, found.entry().host_name, found.entry().status});
  } while (found.next() == result_ok);
  return hits;
}

void tree_scanner::line(const std::string& text, const std::string& name) {
  bundle::call_index_line(t_, text.c_str(), name.c_str());
}

bool tree_scanner::stopping() {
  if (!abort_ && job_.stop_requested()) {
    abort_ = true;
    walk_.stop();  // nothing more is listed for a scan that stops
  }
  return abort_;
}

bool tree_scanner::excluded(const std::string& path) const {
  return exclusions_ != nullptr && find_node_by_text_path(exclusions_, unistr(path.c_str())) != nullptr;
}

bool tree_scanner::emit_item(const char* scheme, const std::string& path, const file_info& info,
                             const scanned_file* found) {
  if (!fits_item_name(scheme, path)) {
    // Named whole: the log holds the longest path a folder can be listed at with its name.
    bundle::call_message(t_, level_error,
                         ("Path too long to back up (" + std::to_string(path.size()) +
                          " bytes; a set holds paths of at most " +
                          std::to_string(sizeof bundle::BUNDLE_TRANSPORT_S{}.path - 1 - std::strlen(scheme)) +
                          "), left out: " + path + "\n").c_str());
    return false;
  }
  remember_scan_item(info, unistr(path.c_str()), found);
  bundle::call_nested_backup(t_, (scheme + path).c_str());
  return true;
}

// Opens the index path down to `path`; with `leave_last` the last folder is left to its own
// item, which writes its line.
int tree_scanner::open_ancestors(const std::string& path, bool leave_last) {
  const std::vector<std::string> parts = components(path);
  int levels = static_cast<int>(parts.size());
  if (!path_open_) {
    line(index_path_open);
    path_open_ = true;
  }
  const bool unc = is_unc_path(path);
  std::string prefix = unc ? "\\\\" : "";
  const text_list& inclusions = job_.params->inclusions;
  for (size_t o = 0; o < parts.size(); ++o) {
    prefix += (o > 0 ? "\\" : "") + parts[o];
    const uint32_t offset = static_cast<uint32_t>(bundle::call_data_offset(t_));
    const int seq = bundle::call_sequence(t_);
    if (o == 0) {
      line(machine_line(computer_name(), user_name().str()));
      const std::string drive = unc ? path : parts[0];
      if (current_drive_ == drive && !unc) continue;
      if (!current_drive_.empty()) line(index_drive_close);
      const int nonselect =
          std::find(inclusions.begin(), inclusions.end(), prefix) != inclusions.end() ? 0 : 1;
      if (job_.add_dir_record) {
        // The index line keeps the whole inclusion; the catalogue files it under its share.
        const std::string root = unc_share_root(drive);
        catalog_dir_row row{root, root, job_.catalog_record_id, "0", 0, offset, icon_drive, seq,
                            unc ? nonselect : 0, 0};
        job_.add_dir_record(row);
      }
      line(drive_line(drive, drive, 0, offset, seq, nonselect), drive);
      current_drive_ = drive;
      continue;
    }
    if (leave_last && o + 1 == parts.size()) break;
    dir_scan found;
    if (found.first(unistr(prefix.c_str())) != result_ok) continue;
    const file_info& info = found.info();
    if (!is_folder(info)) {
      --levels;  // the file of a file inclusion
      continue;
    }
    const int nonselect =
        selection_test(*job_.params, unistr(prefix.c_str()), true) < 1 ? 1 : 0;
    const uint32_t modified = static_cast<uint32_t>(stamp_seconds(info.modified));
    const std::string time_text = std::to_string(modified);
    if (job_.add_dir_record) {
      catalog_dir_row row{parts[o], prefix, job_.catalog_record_id, time_text, info.attributes,
                          offset, icon_folder, seq, nonselect, 0};
      job_.add_dir_record(row);
    }
    line(folder_line(parts[o], prefix, time_text, int(info.attributes), offset, seq, nonselect),
         parts[o]);
  }
  return levels;
}

void tree_scanner::close_folders(int levels) {
  for (int i = 1; i < levels; ++i) line(index_folder_close);
}

void tree_scanner::close_path() {
  walk_.stop();
  if (!path_open_) return;
  line(index_drive_close);
  line(index_path_close);
  path_open_ = false;
  current_drive_.clear();
}

bool tree_scanner::selected_file(const std::string& path, const file_info& info) const {
  if ((job_.params->backup_type == 1 || job_.params->backup_type == 2) &&
      (info.attributes & fs::attr_archive) == 0)
    return false;
  return selection_test(*job_.params, unistr(path.c_str()), false) > 0;
}

bool tree_scanner::stores_body(const std::string& path, const file_info& info) const {
  if ((info.attributes & (fs::attr_directory | fs::attr_reparse_point | fs::attr_device)) != 0 ||
      info.size.low64() == 0)
    return false;
  if (!selected_file(path, info) || excluded(path) || !fits_item_name("file://", path)) return false;
  return job_.params->dr_bck != 0 || !file_excluded(*job_.params, unistr(path.c_str()), info.attributes);
}

void tree_scanner::read_ahead() {
  body_read_ahead* pool = job_.read_ahead;
  if (pool == nullptr) return;
  // The file about to be handed out is always queued, so the window cannot fill with files
  // that were left out after all. Others are queued in batches, which wake the workers once;
  // they run on into the folders to come, so the workers do not run dry at a folder's end.
  const bool batch = pool->wants_batch();
  pool->hold();
  std::string path;
  const file_info* info = nullptr;
  const scanned_file* found = nullptr;
  while ((!walk_.ahead_of_scan() || (batch && pool->wants_more())) &&
         walk_.next_file(path, info, &found)) {
    if (stores_body(path, *info))
      pool->queue(unistr(path.c_str()), unistr(info->name_view()), info->size.low64(),
                  info->accessed, job_.params->bkp_acl != 0, info->attributes, found);
  }
  pool->start();
}

void tree_scanner::consider_file(const std::string& path, const file_info& info,
                                 const scanned_file* found) {
  if (!selected_file(path, info)) return;
  if (excluded(path)) {
    bundle::transport_message_level(level_info, t_, "Excluding file: %s\n", path.c_str());
    return;
  }
  if (stopping()) return;
  emit_item("file://", path, info, found);
}

bool tree_scanner::enters_folder(const std::string& path) const {
  return selection_test(*job_.params, unistr(path.c_str()), true) > 0 && !excluded(path);
}

void tree_scanner::consider_folder(const std::string& path, const file_info& info) {
  if (selection_test(*job_.params, unistr(path.c_str()), true) <= 0) return;
  if (excluded(path)) {
    bundle::transport_message_level(level_info, t_, "Excluding dir: %s\n", path.c_str());
    return;
  }
  if (stopping()) return;
  // What lies below a folder whose own path is too long would be longer still.
  if (!emit_item(folder_scheme, path, info, nullptr)) return;
  scan_folder(path, true);
  line(index_folder_close);
}

void tree_scanner::scan_folder(const std::string& folder, bool exists) {
  const std::string base = without_trailing_separator(folder) + "\\";
  const listing_walk::listing hits = walk_.listing_of(folder);
  if (!hits) {
    // A folder that is there but cannot be listed (its path too long for the system, or no
    // right to read it) leaves out all it holds.
    if (exists)
      bundle::call_message(t_, level_error, ("Folder cannot be read, what it holds is left out: " +
                                             folder + "\n").c_str());
    else
      bundle::call_message(t_, level_warning, ("Path does not exist: " + base + "*.*\n").c_str());
    return;
  }
  for (size_t at = 0; at < hits->entries.size(); ++at) {
    const file_info& info = hits->entries[at];
    if (stopping()) return;
    if (is_folder(info)) continue;
    walk_.file_reached();
    read_ahead();
    consider_file(base + name_of(info), info, hits->found_at(at));
  }
  for (const file_info& info : hits->entries) {
    if (stopping()) return;
    if (is_folder(info)) consider_folder(base + name_of(info), info);
  }
}

void tree_scanner::scan_inclusion(const std::string& path) {
  if (stopping()) return;
  dir_scan found;
  const bool readable = found.first(unistr(path.c_str())) == result_ok;
  const bool folder = !readable || is_folder(found.info());
  if (folder) bundle::transport_message(t_, "Scan starting: %s\n", path.c_str());
  // A selected folder is stored as an item of its own, as the folders below it are, so that a
  // restore puts back its attributes and times too. A drive or share root has no such item.
  const bool own_item = readable && folder && !is_unc_path(path) && components(path).size() > 1;
  const int levels = open_ancestors(path, own_item);
  if (own_item && !emit_item(folder_scheme, path, found.info(), nullptr)) {
    close_folders(levels);
    return;
  }
  if (folder)
    scan_folder(path, readable);
  else
    consider_file(path, found.info(), nullptr);
  close_folders(levels);
}

}  // namespace qr::engine
