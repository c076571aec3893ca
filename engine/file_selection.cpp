#include "engine/file_selection.h"

#include <cstdio>
#include <string>

#include "engine/engine_bundles.h"
#include "engine/job_state.h"
#include "engine/scan/catalog_import.h"

namespace qr::engine {

void backup_selection(bundle::BUNDLE_TRANSPORT_S& transport, const unistr& script_path) {
  bundle::set_field(transport.path, ("tree://" + script_path.str()).c_str());
  dispatch_backup(engine_plugin_table(), transport);
}

void note_index_line(const char* line) {
  const std::string path = catalog_index_line(current_item_job(), line != nullptr ? line : "");
  if (path.empty()) return;
  _QR_JOBSTATUS& status = shared_job_state().jobstat;
  std::snprintf(status.filename, sizeof status.filename, "%s", path.c_str());
}

void dispatch_item(bundle::BUNDLE_TRANSPORT_S& transport) {
  dispatch_restore(engine_plugin_table(), transport);
}

}  // namespace qr::engine
