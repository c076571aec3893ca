// The exported functions of the per-job file index.

#include <mutex>

#include "catalog/catalog_state.h"
#include "catalog/export_support.h"
#include "catalog/file_recorder.h"
#include "catalog/qrcatalog.h"

namespace qr {

using catalog::state;
using catalog::text_of;

namespace {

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
  return state().index.OpenVersionTables(text_of(dbDir), text_of(recId));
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
  std::lock_guard lock(state().mutex);
  const int rc = catalog::record_folder(state().index, item, text_of(timeText), nonselect);
  watch_hold();
  return rc;
}

}  // namespace qr
