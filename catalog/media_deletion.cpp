// Taking media out of the catalogue: one volume (by number or location, for the engine's media
// layer and for the desktop program), a whole media family, and moving the sets of a volume
// that got a new location to that location.
//
// A volume's removal first decides which of its sets go: a set that also lies on a volume that
// stays keeps its rows and loses only the files stored on the removed volumes; every other set
// goes with its rows, schedule-log rows and job folder. Rows are marked and pack markers
// raised before any folder is touched, and nothing marked is ever recalled.

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog_changes.h"
#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/change_route.h"
#include "catalog/column_text.h"
#include "catalog/export_support.h"
#include "catalog/job_folder_removal.h"
#include "catalog/key_lookup.h"
#include "catalog/locked_write.h"
#include "catalog/media_volumes.h"
#include "catalog/pack_marker.h"
#include "catalog/qrcatalog.h"
#include "catalog/row_marks.h"
#include "catalog/set_deletion.h"
#include "catalog/table_definitions.h"
#include "catalog/table_query.h"
#include "platform/xbase/codes.h"

namespace qr {
namespace {

using namespace catalog;

std::string live_volume(uint32_t vol_id) {
  return ".NOT.DELETED().AND.VOL_ID = " + std::to_string(vol_id);
}

// The live links of the volumes: for each set, the positions it has on them.
int links_of(catalog_table& links, const std::vector<uint32_t>& volumes,
             std::map<std::string, std::set<int>>& sets) {
  for (uint32_t v : volumes) {
    table_query query;
    int rc = query.start(links, live_volume(v));
    if (rc == code::no_row) continue;
    if (rc != code::row_found) return code::query_not_made;
    for (rc = xbase::code::success; rc == xbase::code::success; rc = query.skip()) {
      const std::string key = links.trimmed(medbkp::rec_id);
      if (is_removable_key(key)) sets[key].insert(int(links.integer(medbkp::seq_no)));
    }
  }
  return code::success;
}

// Whether set `key` has a live link to a volume other than `volumes`.
bool lies_elsewhere(catalog_table& links, const std::string& key,
                    const std::vector<uint32_t>& volumes) {
  table_query query;
  for (int rc = query.start(links, key_filter(key)) == code::row_found ? int(xbase::code::success)
                                                                       : int(xbase::code::eof);
       rc == xbase::code::success; rc = query.skip()) {
    const auto v = uint32_t(links.integer(medbkp::vol_id));
    if (std::find(volumes.begin(), volumes.end(), v) == volumes.end()) return true;
  }
  return false;
}

// Marks the rows of the volumes deleted in `t` (MEDIA.DBF or MEDBKP.DBF) and raises its marker.
int delete_volume_rows(catalog_table& t, const std::vector<uint32_t>& volumes,
                       std::string_view also, const pack_marker& marker) {
  if (!t.is_open()) return code::query_not_made;
  return under_lock(t, [&] {
    size_t marked = 0;
    for (uint32_t v : volumes) {
      size_t count = 0;
      const int rc = delete_rows_locked(t, live_volume(v) + std::string(also), count);
      if (rc != code::success) return rc;
      marked += count;
    }
    return marked == 0 ? code::success : raise_pack_marker_locked(t, marker);
  });
}

// Removes from a kept set's file index the files stored at `positions`, and the folders left
// without files.
void drop_files_of(catalog_state& s, const std::string& key, const std::set<int>& positions,
                   bool engine) {
  FileIndexTables& index = s.index;
  if (!std::filesystem::exists(index.folder().job_file(key, "FileVersions.dbf"))) return;
  index.CloseVersionTables();
  const int opened = engine ? index.OpenVersionTablesEngine(index.folder().text(), key)
                            : index.OpenVersionTables(index.folder().text(), key);
  if (opened != code::success) return;
  for (int seq : positions) index.delete_medium_files(seq);
  const int pruned = index.PruneJobIndex(key);
  if (pruned == 1) pack_table(index.versions(), false);
  index.CloseVersionTables();
  if (pruned == 0) empty_job_folder(index.folder(), key);
}

// The removal of the volumes through the caller's JobsTable.dbf handle. code::done or the
// first failure of a table.
int remove_volumes(catalog_state& s, catalog_table& jobs, const std::vector<uint32_t>& volumes,
                   bool engine, bool remove_folders) {
  catalog_table& links = s.media.medbkp();
  if (!links.is_open() || !s.media.media().is_open() || !jobs.is_open())
    return code::query_not_made;
  std::map<std::string, std::set<int>> sets;
  int rc = links_of(links, volumes, sets);
  if (rc != code::success) return rc;
  // Every set on the volumes goes or loses files: each must be one the catalogue may change.
  for (const auto& [key, positions] : sets)
    if (!s.may_change(key)) return code::refused;
  std::vector<std::string> removed;
  std::map<std::string, std::set<int>> kept;
  for (const auto& [key, positions] : sets) {
    if (lies_elsewhere(links, key, volumes))
      kept.emplace(key, positions);
    else
      removed.push_back(key);
  }

  rc = first_failure(
      {delete_job_rows(jobs, removed), delete_schedule_log_rows(s, removed),
       delete_volume_rows(links, volumes, "", medbkp_marker),
       delete_volume_rows(s.media.media(), volumes, ".AND.OWNER # 'del_info'", media_marker)});

  for (const auto& [key, positions] : kept) drop_files_of(s, key, positions, engine);
  s.index.CloseVersionTables();
  for (const std::string& key : removed) {
    if (remove_folders)
      remove_job_folder(s.index.folder(), key);
    else
      empty_job_folder(s.index.folder(), key);
  }
  // The engine goes on with the tables of its own job.
  if (engine && !s.index.engine_key().empty())
    s.index.OpenVersionTablesEngine(s.index.folder().text(), s.index.engine_key());
  return rc == code::success ? code::done : rc;
}

int remove_volume_at(catalog_state& s, catalog_table& jobs, std::string_view path, bool engine) {
  uint32_t vol_id = 0;
  const int found = volume_id_at(s.media, path, vol_id);
  if (found != code::done) return found;
  return remove_volumes(s, jobs, {vol_id}, engine, engine);
}

// The TYPE codes of the family a delete covers, by the first flag set: disk (0, 1, 5), tape
// (2, 3), disc (4, 6, 7); none for no flag at all.
std::vector<int> family_of(const MediaTypes& t) {
  const auto any = [&](std::initializer_list<int> codes) {
    for (int c : codes)
      if (t.family[c] != 0) return true;
    return false;
  };
  if (any({0, 1, 5})) return {0, 1, 5};
  if (any({2, 3})) return {2, 3};
  if (any({4, 6, 7})) return {4, 6, 7};
  return {};
}

// The set path moved to the folder `to`: "scheme://" (the text up to the character after the
// first "/"), the folder, and the text from the last "\" on. Unchanged without "/" or "\".
std::string moved_set_path(std::string_view path, std::string_view to) {
  const size_t slash = path.find('/');
  const size_t last = path.rfind('\\');
  if (slash == std::string_view::npos || last == std::string_view::npos || slash + 2 > path.size())
    return std::string(path);
  return std::string(path.substr(0, slash + 2)) + std::string(to) + std::string(path.substr(last));
}

}  // namespace

int DelMediaRecord(uint32_t volId) {
  std::lock_guard lock(state().mutex);
  return remove_volumes(state(), state().jobs.engine(), {volId}, true, true);
}

int DelMediaRecord(const char* path) {
  std::lock_guard lock(state().mutex);
  return remove_volume_at(state(), state().jobs.engine(), text_of(path), true);
}

namespace catalog {

int remove_desktop_volume(catalog_state& s, uint32_t vol_id) {
  return remove_volumes(s, s.jobs.desktop(), {vol_id}, false, false);
}

int remove_desktop_volume_at(catalog_state& s, std::string_view path) {
  return remove_volume_at(s, s.jobs.desktop(), path, false);
}

int remove_family(catalog_state& s, const MediaTypes& types) {
  catalog_table& media = s.media.media();
  if (!media.is_open()) return code::failed;
  const std::vector<int> family = family_of(types);
  // No family flagged: nothing is chosen, so nothing goes.
  if (family.empty()) return code::done;
  std::string filter = ".NOT.DELETED().AND.OWNER # 'del_info'.AND.(";
  for (size_t i = 0; i < family.size(); ++i)
    filter += (i ? ".OR.TYPE = " : "TYPE = ") + std::to_string(family[i]);
  filter += ")";
  std::vector<uint32_t> volumes;
  table_query query;
  int rc = query.start(media, filter);
  if (rc != code::row_found && rc != code::no_row) return code::failed;
  for (rc = rc == code::row_found ? int(xbase::code::success) : int(xbase::code::eof);
       rc == xbase::code::success; rc = query.skip())
    volumes.push_back(uint32_t(media.integer(media::vol_id)));
  query.free();
  if (volumes.empty()) return code::done;
  return remove_volumes(s, s.jobs.desktop(), volumes, false, true);
}

int move_volume(catalog_state& s, std::string_view old_path, std::string_view new_path,
                int type) {
  catalog_table& jobs = s.jobs.desktop();
  catalog_table& links = s.media.medbkp();
  uint32_t old_id = 0, new_id = 0;
  int rc = volume_id_at(s.media, old_path, old_id);
  if (rc == code::failed || !jobs.is_open() || !links.is_open()) return code::query_not_made;
  if (rc != code::done) return code::failed;
  // The new location must be recorded first: links to volume 0 would belong to no volume.
  if (volume_id_at(s.media, new_path, new_id) != code::done || new_id == 0) return code::failed;
  table_query query;
  if (query.start(s.media.media(), live_volume(old_id) + ".AND.TYPE = " + std::to_string(type)) !=
      code::row_found)
    return code::failed;
  query.free();
  std::map<std::string, std::set<int>> sets;
  if (links_of(links, {old_id}, sets) != code::success) return code::query_not_made;
  if (sets.empty()) return code::failed;
  // Every set moves: each must be one the catalogue may change.
  for (const auto& [key, positions] : sets)
    if (!s.may_change(key)) return code::refused;

  // Every set path is checked before anything changes: one that its column cannot hold
  // refuses the whole rename.
  const size_t width = size_t(jobs_table().fields[jobs::bkpset_pth].length);
  for (const auto& [key, positions] : sets) {
    if (find_key_row(query, jobs, key) != code::row_found) continue;
    if (moved_set_path(jobs.trimmed(jobs::bkpset_pth), new_path).size() > width)
      return code::value_too_wide;
  }
  query.free();
  s.jobs.pack_desktop(false);

  rc = under_lock(jobs, [&] {
    for (const auto& [key, positions] : sets) {
      size_t count = 0;
      const std::string filter = key_filter(key);
      const int changed = change_rows_locked(
          jobs, filter,
          [&](catalog_table& row) {
            return put_text(row, jobs::bkpset_pth,
                            moved_set_path(row.trimmed(jobs::bkpset_pth), new_path),
                            code::write_failed);
          },
          count);
      if (changed != code::success) return changed;
    }
    return code::success;
  });
  if (rc != code::success) return rc;
  rc = under_lock(links, [&] {
    size_t count = 0;
    return change_rows_locked(
        links, live_volume(old_id),
        [&](catalog_table& row) {
          return put_integer(row, medbkp::vol_id, new_id, code::write_failed);
        },
        count);
  });
  return rc == code::success ? code::done : rc;
}

}  // namespace catalog

int DelMediaRecordUI(uint32_t volId) {
  std::lock_guard lock(state().mutex);
  if (!routed()) return remove_desktop_volume(state(), volId);
  CatalogChange change{};
  change.ACTION = catalog_change::delete_volume;
  change.VOL_ID = volId;
  return send_change(change);
}

int DelMediaRecordUI(const char* path) {
  std::lock_guard lock(state().mutex);
  if (!routed()) return remove_desktop_volume_at(state(), text_of(path));
  CatalogChange change{};
  change.ACTION = catalog_change::delete_volume_at;
  // No volume is recorded at a location longer than a volume's column holds.
  if (!put_change_text(change.PATH, text_of(path))) return code::none;
  return send_change(change);
}

int DeleteMediaTypeUI(MediaTypes types) {
  std::lock_guard lock(state().mutex);
  if (!routed()) return remove_family(state(), types);
  CatalogChange change{};
  change.ACTION = catalog_change::delete_family;
  change.TYPES = types;
  return send_change(change);
}

int ChangeMediaNameUI(const char* oldPath, const char* newPath, int type, bool /*unused*/) {
  std::lock_guard lock(state().mutex);
  if (!routed()) return move_volume(state(), text_of(oldPath), text_of(newPath), type);
  CatalogChange change{};
  change.ACTION = catalog_change::move_volume;
  change.TYPE = type;
  // Neither location can be a recorded volume's when it is longer than its column holds.
  if (!put_change_text(change.PATH, text_of(oldPath)) ||
      !put_change_text(change.NEW_PATH, text_of(newPath)))
    return code::failed;
  return send_change(change);
}

}  // namespace qr
