#include "engine/scan/catalog_import.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/bundle/bundle_format.h"
#include "engine/item/file_index_text.h"
#include "engine/scan/index_lines.h"
#include "engine/scan/share_root.h"
#include "foundation/job_log.h"
#include "platform/fs/file_attributes.h"

namespace qr::engine {
namespace {

// The drive (or share root) and the folders above `path`, outermost first.
std::vector<std::string> folders_above(const std::string& path) {
  std::vector<std::string> folders;
  const std::string root = is_unc_path(path) ? unc_share_root(path) : path.substr(0, path.find('\\'));
  if (root.empty() || root.size() >= path.size()) return folders;
  folders.push_back(root);
  for (size_t at = path.find('\\', root.size() + 1); at != std::string::npos; at = path.find('\\', at + 1))
    folders.push_back(path.substr(0, at));
  return folders;
}

// The folders the import has recorded for the set it reads now (a tape's sets each have
// their own record id).
std::unordered_set<std::string>& recorded_folders(item_job& job) {
  if (job.imported_record_id != job.catalog_record_id) {
    job.imported_record_id = job.catalog_record_id;
    job.imported_folders.clear();
  }
  return job.imported_folders;
}

// A set whose index names its files but not their drive and folders (another writer's) is
// still imported whole: the catalogue keeps a file only under its folder, so the folders the
// index left out are recorded first, bare. Without them the import counted files that the
// catalogue never showed.
void record_unnamed_folders(item_job& job, const index_entry& file) {
  std::unordered_set<std::string>& recorded = recorded_folders(job);
  bool root = true;
  for (const std::string& folder : folders_above(file.path)) {
    const bool top = root;
    root = false;
    if (!recorded.insert(folder).second) continue;
    catalog_dir_row row;
    row.name = top ? folder : folder.substr(folder.rfind('\\') + 1);
    row.path = folder;
    row.record_id = job.catalog_record_id;
    row.time_text = "0";
    row.attributes = fs::attr_directory;
    row.icon = top ? icon_drive : icon_folder;
    row.sequence = file.seq;
    job.add_dir_record(row);
  }
}

}  // namespace

std::string catalog_index_line(item_job& job, const std::string& line) {
  if (job.params == nullptr || job.params->operation_text.str() != "rebuild") return {};
  index_entry e;
  if (!read_index_line(line, e)) return {};
  // A size, time or place that is no number was damaged in the set: the row recorded from it
  // may hold a wrong value, which the import names rather than keep as if it were whole.
  if (e.numbers_damaged)
    log_level_format1(log_level_error, unistr(bundle::text_index_line_damaged),
                      unistr(e.path.c_str()));
  const std::string size_and_time = size_and_time_text(e.fsize, e.ftime);
  const bool file = e.kind == index_kind::file || e.kind == index_kind::plugin_object;
  if (e.kind == index_kind::file && e.filetype == 0 && job.add_dir_record)
    record_unnamed_folders(job, e);
  if (file && job.add_file_record) {
    catalog_file_row row;
    row.name = e.name;
    row.path = e.path;
    row.size_and_time = e.kind == index_kind::file ? size_and_time : std::string();
    row.record_id = job.catalog_record_id;
    row.sequence = static_cast<uint32_t>(e.seq);
    row.offset = e.doffset;
    row.attributes = static_cast<uint32_t>(e.fattr);
    row.icon = e.icon;
    row.file_type = e.filetype;
    job.add_file_record(row);
  } else if (!file && job.add_dir_record) {
    catalog_dir_row row;
    const bool unc_drive = e.kind == index_kind::drive && is_unc_path(e.path);
    row.name = unc_drive ? unc_share_root(e.path) : e.name;
    row.path = unc_drive ? unc_share_root(e.path) : e.path;
    row.record_id = job.catalog_record_id;
    // Drives and folders are recorded with their time in decimal, as the backup records them.
    row.time_text = e.kind == index_kind::plugin_root ? std::string("0") : std::to_string(e.ftime);
    row.attributes = static_cast<uint32_t>(e.fattr);
    row.offset = e.doffset;
    row.icon = e.icon;
    row.sequence = e.seq;
    // A drive-letter drive is recorded selectable whatever its line says, as in the backup.
    const bool letter_drive = e.kind == index_kind::drive && !unc_drive;
    row.nonselect = letter_drive ? 0 : e.nonselect;
    row.file_type = e.filetype;
    job.add_dir_record(row);
    recorded_folders(job).insert(row.path);
  }
  // A file counts as finished (and processed) with its bytes.
  if (e.kind == index_kind::file) count_item(job, e.fsize, false);
  log_line(unistr((e.path + "\n").c_str()));
  return e.path;
}

}  // namespace qr::engine
