// The exported deletes and changes of backup sets: one set by its key (desktop and engine),
// every set of the desktop program's backup-set listing, and one column of those sets.

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/change_route.h"
#include "catalog/column_text.h"
#include "catalog/export_support.h"
#include "catalog/locked_write.h"
#include "catalog/media_volumes.h"
#include "catalog/qrcatalog.h"
#include "catalog/set_deletion.h"
#include "catalog/set_queries.h"
#include "catalog/table_definitions.h"
#include "foundation/job_key.h"
#include "platform/xbase/codes.h"

namespace qr {
namespace {

using namespace catalog;

// What DeleteBackupSetPathUI reports of a set it removes.
struct removed_set {
  std::string key;
  int32_t med_type = 0, activity = 0;
  int64_t files = 0, bytes = 0;
  std::string set_path;
};

// The sets of the backup-set listing, from its first row (special rows left out); the listing
// is freed. False when a move failed before the end.
bool listed_sets(JobTables& jobs, std::vector<removed_set>& sets) {
  job_listing& l = jobs.backup_sets();
  const catalog_table& t = jobs.desktop();
  int rc = l.query.top();
  for (; rc == xbase::code::success; rc = l.query.skip()) {
    removed_set set;
    set.key = t.trimmed(jobs::rec_id);
    if (!is_removable_key(set.key)) continue;
    set.med_type = int32_t(t.integer(jobs::med_type));
    set.activity = int32_t(t.integer(jobs::activity));
    set.files = t.integer(jobs::files);
    set.bytes = t.integer(jobs::bytes);
    set.set_path = t.trimmed(jobs::bkpset_pth);
    sets.push_back(std::move(set));
  }
  l.free();
  return rc == xbase::code::eof;
}

// The volume of a set path "scheme://folder\name": the volume recorded at the folder; 0 when
// the path has no such form or no volume is recorded there.
uint32_t volume_of_set_path(MediaTables& m, std::string_view set_path) {
  const size_t slash = set_path.find('/');
  const size_t last = set_path.rfind('\\');
  if (slash == std::string_view::npos || last == std::string_view::npos || last < slash + 2)
    return 0;
  const std::string_view folder = set_path.substr(slash + 2, last - (slash + 2));
  Media volume{};
  if (folder.size() >= sizeof volume.FILE_PTH) return 0;
  put_record_text(volume.FILE_PTH, folder);
  return read_volume(m, volume) == code::done ? volume.VOL_ID : 0;
}

// The removal of one set through the desktop program's handle, or handed to the service: the
// same checks first, and the file index tables closed as the removal closes them.
int delete_desktop_set(catalog_state& s, std::string_view key) {
  if (!routed()) return delete_set(s, s.jobs.desktop(), key);
  if (!s.jobs.desktop().is_open()) return code::query_not_made;
  if (!is_removable_key(key)) return code::failed;
  s.index.CloseVersionTables();
  CatalogChange change{};
  change.ACTION = catalog_change::delete_set;
  put_change_text(change.REC_ID, key);
  return send_change(change);
}

}  // namespace

int DeleteRecIDUI(const char* recId) {
  std::lock_guard lock(state().mutex);
  return delete_desktop_set(state(), text_of(recId));
}

int DeleteRecIDEngine(const char* recId) {
  std::lock_guard lock(state().mutex);
  return delete_set(state(), state().jobs.engine(), text_of(recId));
}

int DeleteBackupUI() {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  std::vector<removed_set> sets;
  listed_sets(s.jobs, sets);
  for (const removed_set& set : sets) delete_desktop_set(s, set.key);
  return code::success;
}

int DeleteBackupSetPathUI(char* recId, int& mediaType, int& activity, uint32_t& volId,
                          int64_t& files, int64_t& bytes) {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  std::vector<removed_set> sets;
  listed_sets(s.jobs, sets);
  for (const removed_set& set : sets) {
    if (recId != nullptr) std::memcpy(recId, set.key.c_str(), set.key.size() + 1);
    mediaType = set.med_type;
    activity = set.activity;
    files = set.files;
    bytes = set.bytes;
    volId = volume_of_set_path(s.media, set.set_path);
    delete_desktop_set(s, set.key);
  }
  return code::success;
}

}  // namespace qr
