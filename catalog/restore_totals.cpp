/*
 * Answers restore questions from the recorded index and counts files and bytes. Questions about a
 * path first turn it into an identifier, 0 meaning not recorded, then read that item's version row
 * or walk the tree below it; those about a whole job filter FileVersions.dbf by key instead.
 * database_size() reads the disk rather than the tables. Some counts publish running figures in
 * index.totals(), and count_statistics() also uses the flags there to span several calls and to
 * stop early.
 */
#include "catalog/restore_totals.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/file_recorder.h"
#include "catalog/index_rows.h"
#include "catalog/path_text.h"
#include "catalog/table_query.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expression.h"

namespace qr::catalog {
namespace {

bool tables_open(FileIndexTables& index) {
  return index.versions().is_open() && index.desktop_files().is_open();
}

void publish(FileIndexTables& index, int64_t bytes, int64_t files) {
  index.totals().bytes = uint64_t(bytes);
  index.totals().files = uint64_t(files);
}

// Calls `visit` with each live FileVersions.dbf row of job `key` that `condition` (a filter
// part beginning ".AND.") selects. False when no cursor can be made.
template <typename Visit>
bool for_each_row_of(FileIndexTables& index, std::string_view key, std::string_view condition,
                     Visit visit) {
  const std::string literal = xbase::quote_literal(key);
  if (literal.empty()) return true;
  table_query query;
  int rc = query.start(index.versions(),
                       ".NOT.DELETED()" + std::string(condition) + ".AND.REC_ID = " + literal);
  if (rc == code::no_row) return true;
  if (rc != code::row_found) return false;
  // start() already stands on the first row, so that row is visited before the first skip. An end
  // other than eof gives false, though the rows before it have been visited by then.
  for (rc = xbase::code::success; rc == xbase::code::success; rc = query.skip())
    visit(read_version(index.versions()));
  return rc == xbase::code::eof;
}

// Walks the tree below folder `id` over the parent identifiers: each row of the family is
// offered to `visit` once (a folder met again is not walked again); `visit` answers false to
// stop the walk. Folders of the family are walked into.
template <typename Visit>
void walk_below(catalog_table& versions, uint32_t id, std::string_view key, int family,
                Visit visit) {
  // The folders still to walk are kept here rather than in recursive calls, so a deep tree does
  // not use up the call stack. `walked` starts with the top folder: if folder 7 holds 9 and 9
  // lists 7 again, that row for 7 is visited but 7 is not walked twice, and the walk ends.
  std::vector<uint32_t> folders{id};
  std::unordered_set<uint32_t> walked{id};
  while (!folders.empty()) {
    const uint32_t folder = folders.back();
    folders.pop_back();
    std::vector<version_entry> children;
    children_of(versions, folder, key, children);
    for (const version_entry& c : children) {
      // A child of another family is neither visited nor walked, so rows of this family below it
      // are not reached through it.
      if (c.file_type != family) continue;
      if (!visit(c)) return;
      if (c.file_ind == 0 && walked.insert(c.file_id).second) folders.push_back(c.file_id);
    }
  }
}

}  // namespace

int restore_attributes_of(FileIndexTables& index, std::string_view path, std::string_view key,
                          bool file_system_only, restore_attributes& out) {
  if (!tables_open(index)) return code::query_not_made;
  const uint32_t id = index.FindFileIdOfPath(path);
  version_entry v;
  // The test compares two booleans: true takes only file-system versions, false only the others,
  // never both.
  if (id == 0 || !version_of(index.versions(), id, key, v, [&](const version_entry& e) {
        return (e.file_type == family::file_system) == file_system_only;
      }))
    return code::failed;
  out = {v.file_ind, v.offset, v.seq, v.size, v.time, v.attrib, v.icon};
  return code::done;
}

int plugin_offset_of(FileIndexTables& index, std::string_view path, uint32_t& offset, int& seq) {
  offset = 0;
  seq = 0;
  if (!tables_open(index)) return code::failed;
  // The path is compared, not only its hash: two items whose paths share a hash each find
  // their own place.
  const uint32_t id = index.FindFileIdOfPath(path);
  version_entry v;
  if (id == 0 || !version_of(index.versions(), id, {}, v)) return code::none;
  offset = v.offset;
  seq = v.seq;
  return code::done;
}

int folder_totals(FileIndexTables& index, std::string_view path, std::string_view key,
                  count_totals& out) {
  if (!tables_open(index)) return code::query_not_made;
  const uint32_t id = index.FindFileIdOfPath(path);
  if (id == 0) return code::failed;
  // Cleared only once the path is found; on the earlier returns the caller's figures stay as they
  // were.
  out = {};
  walk_below(index.versions(), id, key, family::file_system, [&](const version_entry& c) {
    if (c.file_ind == 1) {
      ++out.files;
      out.bytes += c.size;
    }
    return true;
  });
  return code::done;
}

int plugin_totals(FileIndexTables& index, std::string_view key, count_totals& out) {
  out = {};
  if (!index.versions().is_open()) return code::query_not_made;
  const bool read =
      for_each_row_of(index, key, ".AND.FILE_TYPE # 0.AND.FILE_TYPE # 4.AND.FILE_TYPE # 5",
                      [&](const version_entry& v) {
                        if (v.file_ind != 1) return;
                        ++out.files;
                        out.bytes += v.size;
                      });
  return read ? code::done : code::query_not_made;
}

// Adds to what `out` holds on entry: 10 files on entry and 3 matching rows give 13. Each selected
// row counts, whatever its file_ind.
int family_totals(FileIndexTables& index, std::string_view key, int family, count_totals& out) {
  if (!index.versions().is_open()) return code::failed;
  const bool read = for_each_row_of(index, key, ".AND.FILE_TYPE = " + std::to_string(family),
                                    [&](const version_entry& v) {
                                      ++out.files;
                                      out.bytes += v.size;
                                      publish(index, int64_t(out.bytes), int64_t(out.files));
                                    });
  return read ? code::done : code::failed;
}

int count_statistics(FileIndexTables& index, std::string_view path, std::string_view key,
                     int family, int64_t& bytes, int64_t& files, bool& done) {
  auto& flags = index.totals();
  // Only a call that finds `counting` false starts a run and resets the flags; later calls leave
  // them alone, so a cancel set between two calls still holds.
  if (!flags.counting.exchange(true)) {
    flags.complete = false;
    flags.cancel = false;
  }
  if (!tables_open(index)) return code::failed;
  // A folder that is not recorded has nothing to count (its identifier is no folder's).
  const uint32_t id = index.FindFileIdOfPath(path);
  std::vector<version_entry> direct;
  if (id != 0) children_of(index.versions(), id, key, direct);
  bool any = false;
  for (const version_entry& c : direct) any = any || c.file_type == family;
  if (!any) return code::none;
  walk_below(index.versions(), id, key, family, [&](const version_entry& c) {
    // Tested before a row is added, so a cancelled count keeps the figures of the rows already
    // counted.
    if (flags.cancel) return false;
    if (c.file_ind == 1) {
      bytes += int64_t(c.size);
      ++files;
      publish(index, bytes, files);
    }
    return true;
  });
  // A cancel sets the caller's `done` too and ends the run as a last call would: `complete`
  // becomes true in both cases.
  if (flags.cancel) done = true;
  if (done) {
    flags.complete = true;
    flags.counting = false;
  }
  return code::done;
}

void database_size(FileIndexTables& index, int64_t& bytes, int64_t& files) {
  const auto begins = [](std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() &&
           equal_ignoring_case(name.substr(0, prefix.size()), prefix);
  };
  const auto add = [&](const std::filesystem::directory_entry& e) {
    std::error_code ec;
    // is_regular_file() follows links, so a link to a file needs its own test to be left out.
    if (!e.is_regular_file(ec) || e.is_symlink(ec)) return;
    const uintmax_t size = e.file_size(ec);
    if (ec) return;
    bytes += int64_t(size);
    ++files;
    publish(index, bytes, files);
  };
  if (!index.folder().mapped()) return;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(index.folder().host(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The selection tables belong to each user's desktop program, not to the database.
    if (name.starts_with('.') || begins(name, "BackupTreeTable") ||
        begins(name, "RestoreTreeTabl") || begins(name, "RSTTEMP"))
      continue;
    if (begins(name, "JobsTable") || begins(name, "SCHEDULE") || begins(name, "SCHLOG") ||
        begins(name, "MEDIA") || begins(name, "MEDBKP")) {
      add(*it);
      continue;
    }
    // A separate error code, so that a subfolder that cannot be read ends only its own loop; the
    // outer loop tests `ec` and goes on.
    std::error_code dir_ec;
    if (it->is_symlink(dir_ec) || !it->is_directory(dir_ec)) continue;
    // Goes one level down only: add() passes over directories, so a file at a/b/c is not counted.
    for (std::filesystem::directory_iterator in(it->path(), dir_ec), stop; !dir_ec && in != stop;
         in.increment(dir_ec))
      if (!in->path().filename().string().starts_with('.')) add(*in);
  }
}

// Publishes at once, so that figures left by an earlier count are replaced before the first item
// is counted. Without `from_zero` the count goes on from the caller's figures.
void start_totals(FileIndexTables& index, int64_t& bytes, int64_t& files, bool from_zero) {
  if (from_zero) bytes = files = 0;
  publish(index, bytes, files);
}

}  // namespace qr::catalog
