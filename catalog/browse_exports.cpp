// The exported browsing of a backup set and the restore side's attributes, totals and counts.
// The counts' progress poll and cancel touch only the running totals and flags, which are
// atomic, so that they never wait for the count in progress.

#include <mutex>
#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/export_support.h"
#include "catalog/file_recorder.h"
#include "catalog/qrcatalog.h"
#include "catalog/restore_totals.h"
#include "catalog/set_browser.h"

namespace qr {
namespace {

using namespace catalog;

int next_entry(set_browser::kind k, const char* recId, const char* parent, browse_entry& e) {
  auto& s = state();
  return s.browse.next(k, s.index, s.jobs, text_of(recId), text_of(parent), e);
}

void common_outputs(const browse_entry& e, std::string& name, std::string& path, int& nonSelect,
                    int& attrib, int& icon, int& fileType) {
  name = e.name;
  path = e.path;
  nonSelect = e.nonselect;
  attrib = e.attrib;
  icon = e.icon;
  fileType = e.file_type;
}

int contents_entry(set_browser::kind k, const char* recId, const char* parent, std::string& name,
                   std::string& path, int& isFolder, std::string& size, std::string& time,
                   int& attrib, int& nonSelect, int& icon, int& fileType) {
  std::lock_guard lock(state().mutex);
  browse_entry e;
  const int rc = next_entry(k, recId, parent, e);
  if (rc != code::done) return rc;
  common_outputs(e, name, path, nonSelect, attrib, icon, fileType);
  isFolder = e.file_ind == 0 ? 1 : 0;
  if (isFolder == 0) size = std::to_string(e.size);
  time = std::to_string(e.time);
  return code::done;
}

}  // namespace

int DisplayIndexLHTreeInit(const char* recId, std::string& name, std::string& path, int& isRoot,
                           int& hasSubfolders, int& nonSelect, int& attrib, int& icon,
                           int& fileType) {
  std::lock_guard lock(state().mutex);
  browse_entry e;
  const int rc = next_entry(set_browser::kind::tree_init, recId, nullptr, e);
  if (rc != code::done) return rc;
  common_outputs(e, name, path, nonSelect, attrib, icon, fileType);
  isRoot = e.is_root;
  hasSubfolders = e.has_subfolders;
  return code::done;
}

int DisplayIndexLHTree(const char* recId, const char* parent, std::string& name, std::string& path,
                       int& hasSubfolders, int& nonSelect, int& attrib, int& icon, int& fileType) {
  std::lock_guard lock(state().mutex);
  browse_entry e;
  const int rc = next_entry(set_browser::kind::subfolders, recId, parent, e);
  if (rc != code::done) return rc;
  common_outputs(e, name, path, nonSelect, attrib, icon, fileType);
  hasSubfolders = e.has_subfolders;
  return code::done;
}

int DisplayIndexRHTreeInit(const char* recId, std::string& name, std::string& path, int& isFolder,
                           std::string& size, std::string& time, int& attrib, int& nonSelect,
                           int& icon, int& fileType) {
  return contents_entry(set_browser::kind::contents_init, recId, nullptr, name, path, isFolder,
                        size, time, attrib, nonSelect, icon, fileType);
}

int DisplayIndexRHTree(const char* recId, const char* parent, std::string& name, std::string& path,
                       int& isFolder, std::string& size, std::string& time, int& attrib,
                       int& nonSelect, int& icon, int& fileType) {
  return contents_entry(set_browser::kind::contents, recId, parent, name, path, isFolder, size,
                        time, attrib, nonSelect, icon, fileType);
}

int IsFolder(const char* path, const char* recId) {
  std::lock_guard lock(state().mutex);
  return is_recorded_folder(state().index, text_of(path), text_of(recId));
}

int IsOnlyChild(const char* path, const char* recId) {
  std::lock_guard lock(state().mutex);
  return is_only_child(state().index, text_of(path), text_of(recId));
}

int GetCommonPaths(const char* recId, std::string& path, int& isFolder, int& nonSelect,
                   int& hasFamily4Root, int& hasFamily5Root) {
  std::lock_guard lock(state().mutex);
  browse_entry e;
  const int rc = next_entry(set_browser::kind::common_paths, recId, nullptr, e);
  hasFamily4Root = state().browse.has_family_4_root() ? 1 : 0;
  hasFamily5Root = state().browse.has_family_5_root() ? 1 : 0;
  if (rc != code::done) return rc == code::failed ? code::none : rc;
  path = e.path;
  isFolder = e.version_ind == 0 ? 1 : 0;
  nonSelect = e.nonselect;
  return code::done;
}

int GetRestoreFileAttribs(const char* path, const char* recId, int& fileInd, uint32_t& offset,
                          int& seq, uint64_t& size, std::string& time, int& /*spare*/, int& attrib,
                          int& icon, int fileSystemOnly) {
  std::lock_guard lock(state().mutex);
  restore_attributes a;
  const int rc =
      restore_attributes_of(state().index, text_of(path), text_of(recId), fileSystemOnly != 0, a);
  if (rc != code::done) return rc;
  fileInd = a.file_ind;
  offset = a.offset;
  seq = a.seq;
  size = a.size;
  time = std::to_string(a.time);
  attrib = a.attrib;
  icon = a.icon;
  return code::done;
}

int GetPluginOffset(const char* path, uint32_t& offset, int& seq) {
  std::lock_guard lock(state().mutex);
  return plugin_offset_of(state().index, text_of(path), offset, seq);
}

int GetTotalFileSizeAndCount(const char* path, const char* recId, uint64_t& files,
                             uint64_t& bytes) {
  std::lock_guard lock(state().mutex);
  count_totals t;
  const int rc = folder_totals(state().index, text_of(path), text_of(recId), t);
  if (rc != code::done) return rc;
  files = t.files;
  bytes = t.bytes;
  return code::done;
}

int GetPluginTotalFileSizeAndCount(const char* recId, uint64_t& files, uint64_t& bytes) {
  std::lock_guard lock(state().mutex);
  count_totals t;
  const int rc = plugin_totals(state().index, text_of(recId), t);
  files = t.files;
  bytes = t.bytes;
  return rc;
}

int GetFileStatistics(const char* path, const char* recId, int64_t& bytes, int64_t& files,
                      bool& done, int fileType, bool reset) {
  std::lock_guard lock(state().mutex);
  auto& index = state().index;
  start_totals(index, bytes, files, reset);
  return count_statistics(index, text_of(path), text_of(recId), fileType, bytes, files, done);
}

int GetCurrentFileStatistics(int64_t& bytes, int64_t& files, bool& complete) {
  auto& totals = state().index.totals();
  bytes = int64_t(totals.bytes.load());
  files = int64_t(totals.files.load());
  complete = totals.complete.load();
  return code::done;
}

int SetCalcToCancelled() {
  state().index.totals().cancel = true;
  return code::done;
}

int SetCalcToComplete() {
  auto& totals = state().index.totals();
  totals.complete = true;
  totals.counting = false;
  return code::done;
}

namespace {

int family_size(const char* recId, int family, int64_t& bytes, int64_t& files, bool add) {
  std::lock_guard lock(state().mutex);
  auto& index = state().index;
  start_totals(index, bytes, files, !add);
  count_totals t{uint64_t(files), uint64_t(bytes)};
  const int rc = family_totals(index, text_of(recId), family, t);
  bytes = int64_t(t.bytes);
  files = int64_t(t.files);
  return rc;
}

}  // namespace

int GetProgramDatabaseSizeForRestore(const char* recId, int64_t& bytes, int64_t& files, bool add) {
  return family_size(recId, family::program_database, bytes, files, add);
}

int GetSysStateSizeForRestore(const char* recId, int64_t& bytes, int64_t& files, bool add) {
  return family_size(recId, family::system_state_size, bytes, files, add);
}

int GetProgramDatabaseSize(int64_t& bytes, int64_t& files, bool reset) {
  std::lock_guard lock(state().mutex);
  auto& index = state().index;
  start_totals(index, bytes, files, reset);
  database_size(index, bytes, files);
  return code::done;
}

}  // namespace qr
