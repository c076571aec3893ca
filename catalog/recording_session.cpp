/*
 * Spreads one pair of table locks over many appends. begin() locks BKPFILES.DBF, then
 * FileVersions.dbf, and reads the highest identifier and the marked rows; appended() afterwards
 * tracks the newest row in memory. end() moves the marker while BKPFILES.DBF is still locked, and
 * drop() then forgets the hold's rows and folders. Folder lookups answer only from what was
 * remembered since begin().
 */
#include "catalog/recording_session.h"

#include "catalog/catalog_codes.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/tag_cursor.h"

namespace qr::catalog {

int recording_session::begin(catalog_table& files, catalog_table& versions) {
  if (held_) return code::success;
  if (!files.is_open() || !versions.is_open()) return code::query_not_made;
  if (files.data().lock_all() != xbase::code::success) return code::files_lock_failed;
  if (versions.data().lock_all() != xbase::code::success) {
    files.data().unlock();
    return code::versions_lock_failed;
  }
  // drop() also clears held_, so it must run before held_ is set: end() below does nothing while
  // held_ is false, and both locks would stay taken.
  drop();
  held_ = true;
  began_ = last_item_ = clock::now();
  if (read_identifiers(files) != xbase::code::success) {
    end(files, versions);
    return code::query_not_made;
  }
  // With the default of 100,000 rows, a highest identifier of 300,000 allows 150,000 rows; an
  // empty table allows 100,000.
  row_allowance_ = row_allowance(rows_per_hold_, last_id_);
  return code::success;
}

int recording_session::read_identifiers(catalog_table& files) {
  last_id_ = 0;
  old_markers_.clear();
  xbase::tag_cursor highest(files.data(), files.index());
  int rc = highest.select("BF_DES");
  if (rc == xbase::code::success) rc = highest.top();
  // On an empty tag top() gives eof: last_id_ stays 0 and the first row gets identifier 1.
  if (rc == xbase::code::success) {
    last_id_ = uint32_t(files.integer(files::file_id));
  } else if (rc != xbase::code::eof) {
    return rc;
  }
  xbase::tag_cursor marked(files.data(), files.index());
  if ((rc = marked.select("BF_MAXF_ID")) != xbase::code::success) return rc;
  rc = marked.seek(1.0);
  const std::string key = marked.key();
  while (rc == xbase::code::success && marked.key() == key) {
    if (!files.data().deleted()) old_markers_.push_back(marked.recno());
    rc = marked.skip();
  }
  return rc == xbase::code::eof || rc == xbase::code::after ? int(xbase::code::success) : rc;
}

void recording_session::appended(uint32_t recno, uint32_t id) {
  last_recno_ = recno;
  last_id_ = id;
  last_item_ = clock::now();
  ++rows_;
}

int recording_session::move_marker(catalog_table& files) {
  if (last_recno_ == 0) return xbase::code::success;
  xbase::table& t = files.data();
  int rc = xbase::code::success;
  // A failure returns at once, so the new row is marked only after every old marker has been
  // cleared.
  for (uint32_t recno : old_markers_) {
    if ((rc = t.go(recno)) != xbase::code::success ||
        (rc = files.set_integer(files::max_fileid, 0)) != xbase::code::success)
      return rc;
  }
  if ((rc = t.go(last_recno_)) != xbase::code::success ||
      (rc = files.set_integer(files::max_fileid, 1)) != xbase::code::success)
    return rc;
  return t.flush();
}

int recording_session::end_files(catalog_table& files) {
  int rc = move_marker(files) == xbase::code::success ? code::success : code::files_unlock_failed;
  // The unlock is tried even when the marker could not be moved, so a failed write alone does not
  // keep other writers out.
  if (files.data().unlock() != xbase::code::success && rc == code::success)
    rc = code::files_unlock_failed;
  return rc;
}

int recording_session::end(catalog_table& files, catalog_table& versions) {
  return end(
      files, [] {}, [&] { return versions.data().unlock(); });
}

void recording_session::drop() {
  held_ = false;
  rows_ = 0;
  last_recno_ = 0;
  old_markers_.clear();
  folders_.clear();
  system_state_root_.reset();
}

std::optional<recording_session::known_folder> recording_session::folder(
    std::string_view path) const {
  const auto it = folders_.find(path);
  if (it == folders_.end()) return std::nullopt;
  return it->second;
}

void recording_session::remember_folder(std::string_view path, known_folder folder) {
  folders_.insert_or_assign(std::string(path), folder);
}

void recording_session::remember_system_state_root(uint32_t id) {
  if (!system_state_root_) system_state_root_ = id;
}

}  // namespace qr::catalog
