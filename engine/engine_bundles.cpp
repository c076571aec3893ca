#include "engine/engine_bundles.h"

#include <cstring>

#include "catalog/qrcatalog.h"
#include "engine/antivirus/av_hook.h"
#include "engine/item/item_job.h"
#include "engine/job_state.h"
#include "engine/scan/scan_item.h"
#include "foundation/dir_scan.h"
#include "foundation/results.h"

namespace qr::engine {

plugin_table& engine_plugin_table() {
  static plugin_table* const table = new plugin_table;
  return *table;
}

bool engine_job_services::describe_item(const std::string& item, std::string& description) {
  const auto text = describe(engine_plugin_table(), item);
  if (!text) return false;
  description = *text;
  return true;
}

bool engine_job_services::size_of_item(const std::string& item, int64_t& files, int64_t& bytes) {
  return size_of(engine_plugin_table(), item, files, bytes);
}

bool engine_job_services::load_antivirus() { return av_init() == 0; }

int engine_job_services::open_backup_table(const std::string& data_folder) {
  return OpenBackupTable(data_folder.c_str());
}

void engine_job_services::close_backup_table() { CloseBackupTable(); }

void bind_item_hooks(item_job& items) {
  items.find_scan_item = [](const unistr& path, file_info& info) { return find_scan_item(path, info); };
  items.scanned_item = [](const unistr& path) { return scanned_item(path); };
  items.av_check_file = [](const unistr& path) { return av_check_file(path); };
  items.add_file_record = [](const catalog_file_row& r) {
    int seq = static_cast<int>(r.sequence), attributes = static_cast<int>(r.attributes), icon = r.icon;
    uint32_t offset = r.offset;
    AddFilesRecordEngine(r.name.c_str(), r.path.c_str(), r.size_and_time.c_str(),
                         r.record_id.c_str(), seq, offset, attributes, icon, r.file_type);
  };
  items.add_dir_record = [](const catalog_dir_row& r) {
    int attributes = static_cast<int>(r.attributes), icon = r.icon;
    uint32_t offset = r.offset;
    AddDirRecordEngine(r.name.c_str(), r.path.c_str(), r.record_id.c_str(), r.time_text.c_str(),
                       attributes, offset, icon, r.sequence, r.nonselect, r.file_type);
  };
}

bundle::stream_hooks engine_stream_hooks() {
  bundle::stream_hooks hooks;
  hooks.nested_backup_item = [](bundle::BUNDLE_TRANSPORT_S& t) {
    dispatch_backup(engine_plugin_table(), t);
  };
  hooks.nested_restore_item = [](bundle::BUNDLE_TRANSPORT_S& t) {
    dispatch_restore(engine_plugin_table(), t);
  };
  hooks.size_probe_item = [](bundle::BUNDLE_TRANSPORT_S& t, const char*, const char* path) {
    _QR_JOBSTATUS& status = shared_job_state().jobstat;
    std::snprintf(status.filename, sizeof status.filename, "%s", path != nullptr ? path : "");
    if (t.op != bundle::op_backup || path == nullptr) return 0;
    // The item being stored is the one the tree scan just listed: its record spares a second
    // look at the file (a stat and its attribute reads, for every file of the job).
    const unistr item(path);
    file_info info;
    dir_scan found;
    int64_t& size = current_item_job().count().filesize;
    if (find_scan_item(item, info))
      size = static_cast<int64_t>(info.size.low64());
    else if (found.first(item) == result_ok)
      size = static_cast<int64_t>(found.info().size.low64());
    // The job's counters are copied over the status as items are counted: the size goes
    // there too, or the next copy puts back an older one.
    status.filesize = size;
    return 0;
  };
  return hooks;
}

}  // namespace qr::engine
