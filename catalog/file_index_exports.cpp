// The exported functions of the per-job file index.

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "catalog/catalog_state.h"
#include "catalog/change_route.h"
#include "catalog/export_support.h"
#include "catalog/file_recorder.h"
#include "catalog/qrcatalog.h"

namespace qr {

using catalog::state;
using catalog::text_of;

namespace {

// Held shared while a settle runs, so that the recorder it belongs to is not let go under it.
std::shared_mutex rows_behind_lock;
std::function<void()> rows_behind_settle;  // under rows_behind_lock
thread_local bool rows_behind_thread = false;

// Rows the engine still records behind go in before one recorded directly. Called before the
// catalogue's lock is taken: the thread recording them needs it.
void settle_rows_behind() {
  if (rows_behind_thread) return;
  std::shared_lock lock(rows_behind_lock);
  if (rows_behind_settle) rows_behind_settle();
}

// A recording call that leaves the hold held lets the watch end it once items stop coming.
// The catalogue's lock is held.
void watch_hold() {
  if (state().index.session().held()) state().recording_watch.arm();
}

}  // namespace

int OpenVersionTablesEngine(const char* dbDir, const char* recId) {
  std::lock_guard lock(state().mutex);
  return state().index.OpenVersionTablesEngine(text_of(dbDir), text_of(recId));
}

int OpenVersionTables(const char* dbDir, const char* recId) {
  std::lock_guard lock(state().mutex);
  state().browse.reset();
  return state().index.OpenVersionTables(text_of(dbDir), text_of(recId),
                                         catalog::desktop_access());
}

int CloseVersionTables() {
  std::lock_guard lock(state().mutex);
  state().browse.reset();
  return state().index.CloseVersionTables();
}

int QueryFilesTableEngine(const char* query, const char* sort) {
  std::lock_guard lock(state().mutex);
  return state().index.QueryFilesTableEngine(text_of(query), text_of(sort));
}

int QueryFilesTableUI(const char* query, const char* sort) {
  std::lock_guard lock(state().mutex);
  return state().index.QueryFilesTableUI(text_of(query), text_of(sort));
}

int AddFilesRecordEngine(const char* name, const char* path, const char* sizeTime,
                         const char* recId, int& seq, uint32_t& offset, int& attrib, int& icon,
                         int fileType) {
  const catalog::item_report item{text_of(name), text_of(path), text_of(recId), seq,
                                  offset,        attrib,        icon,           fileType};
  settle_rows_behind();
  std::lock_guard lock(state().mutex);
  const int rc = catalog::record_file(state().index, item, text_of(sizeTime));
  watch_hold();
  return rc;
}

int AddDirRecordEngine(const char* name, const char* path, const char* recId, const char* timeText,
                       int& attrib, uint32_t& offset, int& icon, int seq, int nonselect,
                       int fileType) {
  const catalog::item_report item{text_of(name), text_of(path), text_of(recId), seq,
                                  offset,        attrib,        icon,           fileType};
  settle_rows_behind();
  std::lock_guard lock(state().mutex);
  const int rc = catalog::record_folder(state().index, item, text_of(timeText), nonselect);
  watch_hold();
  return rc;
}

void SetRowsBehindSettle(std::function<void()> settle) {
  std::unique_lock lock(rows_behind_lock);
  rows_behind_settle = std::move(settle);
}

void MarkRowsBehindThread() { rows_behind_thread = true; }

}  // namespace qr
