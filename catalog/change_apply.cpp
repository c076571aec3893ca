// The service's side of the changes other programs hand it: each made as its exported function
// makes it, on the service's request catalogue (catalog_state.h), with the caller's sets the
// only ones it may remove or alter.

#include <mutex>
#include <string>

#include "catalog/catalog_changes.h"
#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/change_route.h"
#include "catalog/export_support.h"
#include "catalog/media_volumes.h"
#include "catalog/qrcatalog.h"
#include "catalog/set_deletion.h"
#include "catalog/set_queries.h"

namespace qr {
namespace {

using namespace catalog;

int apply(catalog_state& s, CatalogChange& c) {
  switch (c.ACTION) {
    case catalog_change::delete_set:
      return delete_set(s, s.jobs.desktop(), change_text(c.REC_ID));
    case catalog_change::modify_set: {
      const int checked = check_set_change(change_text(c.COLUMN), change_text(c.VALUE));
      if (checked != code::success) return checked;
      const int listed = list_set_row(s.jobs, change_text(c.REC_ID), change_text(c.BKP_DATE));
      if (listed != code::success && listed != code::no_row) return listed;
      return modify_listed_sets(s, change_text(c.COLUMN), change_text(c.VALUE));
    }
    case catalog_change::delete_imports:
      return delete_imports(s);
    case catalog_change::add_volume:
      return add_volume(s.media, c.MEDIA);
    case catalog_change::delete_volume:
      return remove_desktop_volume(s, c.VOL_ID);
    case catalog_change::delete_volume_at:
      return remove_desktop_volume_at(s, change_text(c.PATH));
    case catalog_change::delete_family:
      return remove_family(s, c.TYPES);
    case catalog_change::move_volume:
      return move_volume(s, change_text(c.PATH), change_text(c.NEW_PATH), c.TYPE);
    case catalog_change::pack:
      return pack_catalogue(s);
    case catalog_change::make_tables:
      return code::success;  // the open before made them
    case catalog_change::forget_log: {
      const int listed = list_sets_with(s.jobs, "LOG_PTH", change_text(c.PATH));
      if (listed != code::success && listed != code::no_row) return listed;
      return modify_listed_sets(s, "LOG_PTH", " ");
    }
    default:
      return code::failed;
  }
}

}  // namespace

int ApplyCatalogChange(const char* dbDir, CatalogChange& change,
                       const std::function<bool(const char* recId)>& mayChangeSet) {
  catalog_state& s = request_state();
  std::lock_guard lock(s.mutex);
  // The tables are opened for this change and closed after it, as the desktop program opened
  // them: what failed to open makes the change fail as the function says for that case.
  if (s.index.folder().set(text_of(dbDir))) {
    s.jobs.open(JobTables::side::desktop, s.index.folder().host());
    s.media.open(true, s.index.folder().host());
  }
  s.may_change_set = [&](std::string_view key) {
    return !mayChangeSet || mayChangeSet(std::string(key).c_str());
  };
  change.RESULT = apply(s, change);
  s.may_change_set = nullptr;
  s.jobs.close_desktop();
  s.index.close_desktop();
  s.media.close();
  return change.RESULT;
}

}  // namespace qr
