#include "catalog/file_recorder.h"

#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/column_text.h"
#include "catalog/path_lookup.h"
#include "catalog/path_text.h"
#include "catalog/size_time.h"
#include "catalog/table_definitions.h"
#include "foundation/job_key.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/tag_cursor.h"

namespace qr::catalog {
namespace {

constexpr uint32_t max_file_id = 99999999;  // FILE_ID holds eight digits

// The BKPFILES.DBF side of a new item.
struct files_row {
  std::string_view path;
  uint32_t hash = 0;  // path_hash(path)
  std::string_view name;
  int file_type = family::file_system;
  int file_ind = 0;
  int path_failure = code::files_path_failed;  // the code when FILE_PTH cannot be written
};

using known_folder = recording_session::known_folder;

// The hash of an item's path when its folder's is known: only the rest of the path is read.
uint32_t hash_under(const known_folder& folder, std::string_view folder_path,
                    std::string_view path) {
  return path_hash_after(folder.path_hash, path.substr(folder_path.size()));
}

class recorder {
 public:
  recorder(FileIndexTables& t, const item_report& item)
      : tables_(t), session_(t.session()), files_(t.engine_files()), item_(item) {}

  // Checks the key and starts the recording hold. A FileVersions.dbf row of an earlier call
  // that failed ends the hold first, as a failure in the call itself would have; finish()
  // then reports it.
  int start() {
    if (!is_job_key(item_.rec_id, job_key_form::catalogue)) return code::bad_job_key;
    if (!files_.is_open() || !tables_.versions_open()) return code::query_not_made;
    if ((earlier_failure_ = tables_.version_rows().take_failure()) != code::success)
      tables_.end_recording();
    // A hold that is not held has no row queued: versions() does not wait then.
    return session_.held() ? int(code::success) : session_.begin(files_, tables_.versions());
  }

  // The result of the call: the failure of an earlier call's FileVersions.dbf row when one
  // came to light at start(), else `rc`.
  int finish(int rc) const { return earlier_failure_ != code::success ? earlier_failure_ : rc; }

  // Appends the row pair with the next identifier; on failure the hold ends. The
  // FileVersions.dbf row is queued (version_writer.h): when the hold ends here, or with
  // `settled`, the call waits for the queued rows and reports their failure itself.
  int append(const files_row& f, version_row v, uint32_t& id, bool settled = false) {
    int rc = append_pair(f, v, id);
    if (rc != code::success) {
      tables_.end_recording();
      return rc;
    }
    const bool full = session_.full();
    if (!full && !settled) return code::success;
    if (full)
      rc = tables_.end_recording();
    else
      tables_.version_rows().wait();
    const int queued = tables_.version_rows().take_failure();
    if (queued == code::success) return rc;
    if (!full) tables_.end_recording();
    return queued;
  }

  // The identifier of a recorded folder found by its path (exact spelling first, else
  // ignoring case), 0 when none, with the hash of `path`.
  int find_folder(std::string_view path, known_folder& found) {
    if (const auto known = session_.folder(path)) {
      found = *known;
      return code::success;
    }
    path_match match;
    int rc = find_path(files_, "BF_HASH", files::file_pth, path, match);
    if (rc != xbase::code::success) return code::query_not_made;
    found = {0, path_hash(path)};
    if (match.recno == 0) return code::success;
    if (files_.data().go(match.recno) != xbase::code::success) return code::query_not_made;
    found.id = uint32_t(files_.integer(files::file_id));
    if (match.exact) session_.remember_folder(path, found);
    return code::success;
  }

  // Whether a row holds exactly this path.
  int is_recorded(std::string_view path, bool& recorded) {
    recorded = session_.folder(path).has_value();
    if (recorded) return code::success;
    path_match match;
    if (find_path(files_, "BF_HASH", files::file_pth, path, match) != xbase::code::success)
      return code::query_not_made;
    recorded = match.exact;
    if (recorded && files_.data().go(match.recno) == xbase::code::success)
      session_.remember_folder(path, {uint32_t(files_.integer(files::file_id)), path_hash(path)});
    return code::success;
  }

  // The first live root of family 4 in FileVersions.dbf, of any job (0 when none).
  uint32_t system_state_root() {
    if (const auto known = session_.system_state_root()) return *known;
    // Tag V_2 orders by STR(FILE_IND)+STR(FILE_TYPE)+STR(PRV_FILEID)+REC_ID.
    const std::string prefix = str10(0) + str10(family::system_state) + str10(0);
    catalog_table& versions = tables_.versions();
    xbase::tag_cursor cursor(versions.data(), versions.index());
    if (cursor.select("V_2") != xbase::code::success) return 0;
    int rc = cursor.seek_key(prefix, true);
    while (rc == xbase::code::success && cursor.key().starts_with(prefix)) {
      if (!versions.data().deleted()) {
        const auto id = uint32_t(versions.integer(versions::file_id));
        session_.remember_system_state_root(id);
        return id;
      }
      rc = cursor.skip();
    }
    return 0;
  }

  // The name shown for an item without a parent: its last path step, or the whole path when
  // it is the share root of this job (a top-level row of family 0 or 1 named by the path).
  std::string_view unparented_name() {
    const std::string_view path = item_.path;
    if (path.starts_with('\\') && is_share_root_row(path)) return path;
    return leaf_name(path);
  }

 private:
  static std::string str10(int n) {
    std::string s = std::to_string(n);
    return std::string(s.size() < 10 ? 10 - s.size() : 0, ' ') + s;
  }

  bool is_share_root_row(std::string_view path) {
    xbase::tag_cursor cursor(files_.data(), files_.index());
    if (cursor.select("BF_HASH") != xbase::code::success) return false;
    int rc = cursor.seek(double(path_hash(path)));
    const std::string key = cursor.key();
    std::string name;
    while (rc == xbase::code::success && cursor.key() == key) {
      if (!files_.data().deleted() && files_.text(files::file_name, name) == xbase::code::success &&
          equal_ignoring_case(trim_trailing_blanks(name), path) &&
          is_top_level_version(uint32_t(files_.integer(files::file_id))))
        return true;
      rc = cursor.skip();
    }
    return false;
  }

  bool is_top_level_version(uint32_t id) {
    catalog_table& versions = tables_.versions();
    xbase::tag_cursor cursor(versions.data(), versions.index());
    if (cursor.select("V_FILEID") != xbase::code::success) return false;
    int rc = cursor.seek(double(id));
    const std::string key = cursor.key();
    std::string rec_id;
    while (rc == xbase::code::success && cursor.key() == key) {
      const int64_t type = versions.integer(versions::file_type);
      if (!versions.data().deleted() && versions.integer(versions::prv_fileid) == 0 &&
          (type == family::file_system || type == family::system_state_size) &&
          versions.text(versions::rec_id, rec_id) == xbase::code::success &&
          trim_trailing_blanks(rec_id) == fit_column(item_.rec_id, job_key_length))
        return true;
      rc = cursor.skip();
    }
    return false;
  }

  // Appends the BKPFILES.DBF row and queues the FileVersions.dbf row `v`, completed with the
  // identifier and the item's report.
  int append_pair(const files_row& f, version_row& v, uint32_t& id) {
    id = session_.next_id();
    if (id > max_file_id) return code::files_append_start_failed;
    xbase::table& ft = files_.data();
    if (ft.append_start() != xbase::code::success) return code::files_append_start_failed;
    if (files_.set_text(files::file_pth, f.path) != xbase::code::success) return f.path_failure;
    // MAX_FILEID stays 0 here: the hold moves the marker when it ends.
    if (files_.set_integer(files::file_id, id) != xbase::code::success ||
        files_.set_integer(files::hash, f.hash) != xbase::code::success ||
        files_.set_integer(files::max_fileid, 0) != xbase::code::success ||
        files_.set_text(files::file_name, fit_column(f.name, 240)) != xbase::code::success ||
        files_.set_integer(files::sort_ind, 0) != xbase::code::success ||
        files_.set_integer(files::file_type, f.file_type) != xbase::code::success ||
        files_.set_integer(files::file_ind, f.file_ind) != xbase::code::success)
      return code::files_append_start_failed;
    if (ft.append() != xbase::code::success) return code::files_append_failed;
    session_.appended(ft.recno(), id);

    // The FileVersions.dbf row goes in on the writer's thread (version_writer.h).
    v.file_id = id;
    v.icon = item_.icon;
    v.seq = item_.seq;
    v.attrib = item_.attrib;
    v.offset = item_.offset;
    v.set_rec_id(item_.rec_id);
    tables_.version_rows().add(v);
    return code::success;
  }

  FileIndexTables& tables_;
  recording_session& session_;
  catalog_table& files_;
  const item_report& item_;
  int earlier_failure_ = code::success;
};

// A folder is top-level when its name is a drive ("C:"), or when its path begins with a
// backslash and holds exactly one more after its first two characters: a share root
// ("\\server\share") or a root named from the top of the current drive ("\foo\bar").
bool is_top_level(std::string_view name, std::string_view path) {
  if (name.find(':') != std::string_view::npos) return true;
  if (!path.starts_with('\\')) return false;
  size_t more = 0;
  for (char c : path.substr(path.size() < 2 ? path.size() : 2)) more += c == '\\';
  return more == 1;
}

int record_file(recorder& r, const item_report& item, std::string_view size_time) {
  int rc = code::success;
  uint32_t id = 0;

  // A system-state object reports each step of both rows: it waits for its version row.
  if (item.file_type == family::system_state) {
    version_row v{family::system_state, 1, 1, 0, 0, r.system_state_root()};
    rc = r.append({item.path, path_hash(item.path), item.name, family::system_state, 0}, v, id,
                  true);
    return rc == code::success ? code::recorded_alone : rc;
  }

  const size_and_time numbers = parse_size_time(size_time);
  if (item.file_type == family::file_system) {
    bool has_parent = false;
    const std::string_view parent_text = parent_path(item.path, has_parent);
    known_folder parent;
    if (has_parent && (rc = r.find_folder(parent_text, parent)) != code::success) return rc;
    if (parent.id == 0) return code::no_parent;
    version_row v{family::file_system, 1, 0, numbers.size, numbers.time, parent.id};
    rc = r.append(
        {item.path, hash_under(parent, parent_text, item.path), item.name, family::file_system, 1},
        v, id);
    return rc == code::success ? code::recorded_under_folder : rc;
  }

  version_row v{item.file_type, 1, 0, numbers.size, numbers.time, 0};
  const uint32_t hash = path_hash(item.path);
  const files_row f{item.path,           hash, r.unparented_name(),
                    family::file_system, 1,    code::folder_path_failed};
  rc = r.append(f, v, id);
  return rc == code::success ? code::recorded_alone : rc;
}

int record_folder(FileIndexTables& tables, recorder& r, const item_report& item,
                  std::string_view time_text, int nonselect) {
  int rc = code::success;
  bool recorded = false;
  if ((rc = r.is_recorded(item.path, recorded)) != code::success) return rc;
  if (recorded) return code::recorded_alone;

  const uint32_t time = parse_time_text(time_text);
  uint32_t id = 0;
  if (item.file_type == family::system_state || item.file_type == family::other_root) {
    version_row v{item.file_type, 0, nonselect, 0, time, 0};
    const files_row f{item.path, path_hash(item.path), item.name, item.file_type, 0};
    rc = r.append(f, v, id);
    if (rc != code::success) return rc;
    tables.session().remember_folder(item.path, {id, f.hash});
    return code::recorded_alone;
  }

  const bool top = is_top_level(item.name, item.path);
  known_folder parent;
  uint32_t hash = 0;
  if (!top) {
    bool has_parent = false;
    const std::string_view parent_text = parent_path(item.path, has_parent);
    if (has_parent && (rc = r.find_folder(parent_text, parent)) != code::success) return rc;
    if (parent.id == 0) return code::no_parent;
    hash = hash_under(parent, parent_text, item.path);
  } else {
    hash = path_hash(item.path);
  }
  std::string_view shown;
  if (item.file_type == family::file_system)
    shown = top && item.path.starts_with('\\') ? item.path : item.name;
  version_row v{item.file_type, 0, nonselect, 0, time, parent.id};
  rc = r.append({item.path, hash, shown, item.file_type, 0, code::folder_path_failed}, v, id);
  if (rc != code::success) return rc;
  tables.session().remember_folder(item.path, {id, hash});
  return code::recorded_under_folder;
}

}  // namespace

int record_file(FileIndexTables& tables, const item_report& item, std::string_view size_time) {
  recorder r(tables, item);
  const int rc = r.start();
  return r.finish(rc == code::success ? record_file(r, item, size_time) : rc);
}

int record_folder(FileIndexTables& tables, const item_report& item, std::string_view time_text,
                  int nonselect) {
  recorder r(tables, item);
  const int rc = r.start();
  return r.finish(rc == code::success ? record_folder(tables, r, item, time_text, nonselect) : rc);
}

}  // namespace qr::catalog
