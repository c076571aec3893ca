#pragma once
// Browsing a backup set's file index for the desktop program: the folder tree (roots, the
// first root's subfolders, a folder's subfolders), a folder's contents, and the common top
// chains where the restore tree opens. Each listing is read whole when it starts, from the
// set's FileVersions.dbf joined by identifier to the desktop's BKPFILES.DBF, and then handed
// out one entry per call; paths and names are whole, however long. Nothing is written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/file_index_tables.h"
#include "catalog/job_tables.h"

namespace qr::catalog {

struct browse_entry {
  std::string name, path;  // BKPFILES.DBF: FILE_NAME without trailing blanks, FILE_PTH
  uint32_t file_id = 0;
  int file_ind = 0, file_type = 0;  // BKPFILES.DBF
  int version_ind = 0;              // FILE_IND of the FileVersions.dbf row
  int nonselect = 0, attrib = 0, icon = 0;
  uint32_t time = 0;
  uint64_t size = 0;
  int is_root = 0;
  int has_subfolders = 0;
};

class set_browser {
 public:
  enum class kind { tree_init, contents_init, subfolders, contents, common_paths };

  // Forgets every listing (the tables changed, or were closed).
  void reset();

  // The next entry of a listing of job `key` (and folder `parent` for the subfolder and
  // contents listings): code::done with `out` filled; code::none at its end (the next call
  // starts it again); code::failed when there is nothing to list (no root, or `parent` is not
  // recorded); code::query_not_made (the tables are not open) or the failure of the computer
  // name's look-up.
  int next(kind k, FileIndexTables& index, JobTables& jobs, std::string_view key,
           std::string_view parent, browse_entry& out);

  // The families of top-level roots the common-paths listing found: 4 and 5.
  bool has_family_4_root() const { return family_4_; }
  bool has_family_5_root() const { return family_5_; }

 private:
  struct listing {
    bool started = false;
    std::string key, parent;
    std::vector<browse_entry> entries;
    size_t next = 0;
  };
  int build(kind k, FileIndexTables& index, JobTables& jobs, std::string_view key,
            std::string_view parent, std::vector<browse_entry>& out);
  int common_paths(FileIndexTables& index, std::string_view key, std::vector<browse_entry>& out);

  listing listings_[5];
  bool family_4_ = false, family_5_ = false;
};

// 1 when `path` is recorded as a folder of job `key`, 0 when not; code::query_not_made.
int is_recorded_folder(FileIndexTables& index, std::string_view path, std::string_view key);
// 1 when `path` is the only child of its parent folder, else 0; code::query_not_made.
int is_only_child(FileIndexTables& index, std::string_view path, std::string_view key);

}  // namespace qr::catalog
