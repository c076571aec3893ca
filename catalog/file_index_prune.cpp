// Pruning a job's file index after rows of its files were deleted: folders that no longer
// lead to a file go too. The folders kept are found by climbing from each remaining file's
// parent to the top; what is climbed is remembered in memory, so the pruning leaves no
// working marks in the table (and clears any that an interrupted run left behind).

#include <string>
#include <unordered_set>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/file_index_tables.h"
#include "foundation/job_key.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expression.h"
#include "platform/xbase/tag_cursor.h"

namespace qr::catalog {
namespace {

// The record numbers of the rows a query selects, through `query`; false when no cursor can
// be made.
bool query_rows(table_query& query, catalog_table& t, const std::string& filter,
                std::vector<uint32_t>& out) {
  out.clear();
  if (query.make(t, filter) != code::success) return false;
  int rc = query.top();
  while (rc == xbase::code::success) {
    out.push_back(t.data().recno());
    rc = query.skip();
  }
  query.free();
  return rc == xbase::code::eof;
}

// The parent of the live row with identifier `id`; false when there is none.
bool parent_of(catalog_table& versions, uint32_t id, uint32_t& parent) {
  xbase::tag_cursor cursor(versions.data(), versions.index());
  if (cursor.select("V_FILEID") != xbase::code::success) return false;
  int rc = cursor.seek(double(id));
  const std::string key = cursor.key();
  while (rc == xbase::code::success && cursor.key() == key) {
    if (!versions.data().deleted()) {
      parent = uint32_t(versions.integer(versions::prv_fileid));
      return true;
    }
    rc = cursor.skip();
  }
  return false;
}

// Marks the rows deleted (under the table's lock, which the caller holds).
int delete_rows(catalog_table& t, const std::vector<uint32_t>& recnos) {
  for (uint32_t recno : recnos) {
    int rc = t.data().go(recno);
    if (rc == xbase::code::success) rc = t.data().delete_row();
    if (rc != xbase::code::success) return rc;
  }
  return t.data().flush();
}

// The pack marker of FileVersions.dbf: the row of key "del_info" (deleted or not) gets
// FILE_TYPE 1; appended when there is none.
int mark_pack_pending(catalog_table& versions) {
  xbase::tag_cursor cursor(versions.data(), versions.index());
  int rc = cursor.select("V_RECID");
  if (rc == xbase::code::success) rc = cursor.seek(key_pack_marker);
  if (rc == xbase::code::success) {
    rc = versions.set_integer(versions::file_type, 1);
    return rc == xbase::code::success ? versions.data().flush() : rc;
  }
  if (rc != xbase::code::after && rc != xbase::code::eof) return rc;
  if ((rc = versions.data().append_start()) != xbase::code::success ||
      (rc = versions.set_text(versions::rec_id, key_pack_marker)) != xbase::code::success ||
      (rc = versions.set_integer(versions::file_type, 1)) != xbase::code::success)
    return rc;
  return versions.data().append();
}

// Deletes the rows and raises the pack marker, under one hold of the lock.
int delete_and_mark(catalog_table& versions, const std::vector<uint32_t>& recnos) {
  int rc = versions.data().lock_all();
  if (rc != xbase::code::success) return rc;
  rc = delete_rows(versions, recnos);
  if (rc == xbase::code::success) rc = mark_pack_pending(versions);
  const int released = versions.data().unlock();
  return rc != xbase::code::success ? rc : released;
}

}  // namespace

int FileIndexTables::delete_medium_files(int seq) {
  end_recording();
  std::vector<uint32_t> rows;
  if (!query_rows(versions_query_, versions_,
                  ".NOT.DELETED().AND.FILE_IND = 1.AND.SEQ_NO = " + std::to_string(seq), rows))
    return code::query_not_made;
  if (rows.empty()) return code::success;
  return delete_and_mark(versions_, rows) == xbase::code::success ? code::success
                                                                  : code::write_failed;
}

int FileIndexTables::PruneJobIndex(std::string_view key) {
  end_recording();
  if (!is_job_key(key, job_key_form::catalogue)) return code::failed;
  const std::string of_job = ".NOT.DELETED().AND.REC_ID = " + xbase::quote_literal(key);
  std::vector<uint32_t> files, rows;
  if (!query_rows(versions_query_, versions_, of_job + ".AND.FILE_IND = 1", files))
    return code::failed;
  if (files.empty()) {
    if (!query_rows(versions_query_, versions_, of_job, rows)) return code::failed;
    delete_and_mark(versions_, rows);
    return 0;
  }

  std::unordered_set<uint32_t> parents, kept;
  for (uint32_t recno : files) {
    if (versions_.data().go(recno) == xbase::code::success)
      parents.insert(uint32_t(versions_.integer(versions::prv_fileid)));
  }
  for (uint32_t id : parents) {
    while (id != 0 && kept.insert(id).second) {
      uint32_t parent = 0;
      if (!parent_of(versions_, id, parent)) break;
      id = parent;
    }
  }

  std::vector<uint32_t> folders, orphaned;
  if (!query_rows(versions_query_, versions_, of_job + ".AND.FILE_IND = 0", folders))
    return code::failed;
  for (uint32_t recno : folders) {
    if (versions_.data().go(recno) == xbase::code::success &&
        !kept.contains(uint32_t(versions_.integer(versions::file_id))))
      orphaned.push_back(recno);
  }
  if (!orphaned.empty()) delete_and_mark(versions_, orphaned);

  // Working marks that an interrupted count or prune left behind.
  std::vector<uint32_t> marked;
  if (query_rows(versions_query_, versions_, of_job + ".AND.CHK_ID_IND = 1", marked) &&
      !marked.empty() && versions_.data().lock_all() == xbase::code::success) {
    for (uint32_t recno : marked) {
      if (versions_.data().go(recno) == xbase::code::success)
        versions_.set_integer(versions::chk_id_ind, 0);
    }
    versions_.data().unlock();
  }
  return 1;
}

}  // namespace qr::catalog
