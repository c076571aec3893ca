/*
 * Connects the running operation with the process's plug-in table and job state. A backup enters
 * the table as a single tagged item, while a restore sends in each item as it is found. Import
 * lines go to the catalogue reader, and the path it returns becomes the status file name.
 */
#include "engine/file_selection.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine_bundles.h"
#include "engine/item/passed_damage.h"
#include "engine/job_state.h"
#include "engine/scan/catalog_import.h"
#include "foundation/job_log.h"

namespace qr::engine {
namespace {

constexpr char text_item_unread[] = "No part of the program reads this item, so it was skipped: %s\n";

}  // namespace

void backup_selection(bundle::BUNDLE_TRANSPORT_S& transport, const unistr& script_path) {
  bundle::set_field(transport.path, ("tree://" + script_path.str()).c_str());
  dispatch_backup(engine_plugin_table(), transport);
}

void note_index_line(const char* line) {
  const std::string path = catalog_index_line(current_item_job(), line != nullptr ? line : "");
  // A line that yields no path leaves the previous file name in the status.
  if (path.empty()) return;
  _QR_JOBSTATUS& status = shared_job_state().jobstat;
  std::snprintf(status.filename, sizeof status.filename, "%s", path.c_str());
}

void dispatch_item(bundle::BUNDLE_TRANSPORT_S& transport) {
  if (dispatch_restore(engine_plugin_table(), transport)) return;
  // The length is bounded because a full path field may hold no NUL.
  const std::string name(transport.path, strnlen(transport.path, sizeof transport.path));
  // Its name may be damaged past reading: a chosen item so lost is named by what the restore
  // lacks.
  if (hold_passed_damage(
          chosen_itself(*current_item_job().params, bundle::item_path_without_tag(name.c_str())),
          text_item_unread, name))
    return;
  log_level_format1(log_level_error, unistr(text_item_unread), unistr(name.c_str()));
}

}  // namespace qr::engine
