#pragma once
// MediaTables: MEDIA.DBF (one row per volume) and MEDBKP.DBF (one row per job written to a
// volume), one handle each, used by whichever caller the process serves, with the state of
// the media view's two cursors (the update cursor and the display cursor).

#include <cstdint>
#include <filesystem>

#include "catalog/catalog_table.h"
#include "catalog/job_tables.h"
#include "platform/xbase/relation.h"

namespace qr::catalog {

class MediaTables {
 public:
  // A media-view cursor: whether a listing is under way, and how many rows it has given.
  struct view_cursor {
    bool active = false;
    int32_t rows = 0;
  };

  // Opens <db>\MEDIA.DBF and <db>\MEDBKP.DBF, creating missing tables (read-only when asked,
  // creating nothing), and clears the state of the caller's cursors (the desktop program's
  // both, the engine's the update cursor). code::success, or the first failure:
  // code::media_open_failed, code::media_create_failed (the other table is still opened).
  int open(bool desktop, const std::filesystem::path& db,
           xbase::open_access access = xbase::open_access::read_write);
  // Ends every cursor and closes both tables.
  void close();
  // Ends the desktop program's cursors (the display cursor and the two import listings).
  void end_desktop_cursors();

  catalog_table& media() { return media_; }
  catalog_table& medbkp() { return medbkp_; }
  view_cursor& update_cursor() { return update_cursor_; }
  view_cursor& display_cursor() { return display_cursor_; }
  // The relations the update and display cursors walk while they are active.
  xbase::relation& update_relation() { return update_relation_; }
  xbase::relation& display_relation() { return display_relation_; }
  // The media view's listings of imported sets (all of them, and those after a date) over the
  // desktop's JobsTable.dbf.
  job_listing& imports() { return imports_; }
  job_listing& new_imports() { return new_imports_; }

 private:
  catalog_table media_, medbkp_;
  view_cursor update_cursor_, display_cursor_;
  xbase::relation update_relation_, display_relation_;
  job_listing imports_, new_imports_;
};

}  // namespace qr::catalog
