#include "engine/scan/catalog_import.h"

#include "engine/scan/index_lines.h"
#include "engine/scan/share_root.h"
#include "foundation/job_log.h"

namespace qr::engine {

std::string catalog_index_line(item_job& job, const std::string& line) {
  if (job.params == nullptr || job.params->operation_text.str() != "rebuild") return {};
  index_entry e;
  if (!read_index_line(line, e)) return {};
  const std::string size_and_time = size_and_time_text(e.fsize, e.ftime);
  const bool file = e.kind == index_kind::file || e.kind == index_kind::plugin_object;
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
  }
  // A file counts as finished (and processed) with its bytes.
  if (e.kind == index_kind::file) count_item(job, e.fsize, false);
  log_line(unistr((e.path + "\n").c_str()));
  return e.path;
}

}  // namespace qr::engine
