// The media view's cursors: the sets with the volumes that hold them (set by set, or volume by
// volume for chosen media families), the sets recorded after a date with their volumes, and
// the imported sets. Each hands out one row per call and answers 0 at its end; each walk is
// settled when it starts and then moves one row per call.

#include <mutex>
#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/change_route.h"
#include "catalog/export_support.h"
#include "catalog/job_record_fill.h"
#include "catalog/job_row.h"
#include "catalog/media_view_rows.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expression.h"

namespace qr {
namespace {

using namespace catalog;

constexpr std::string_view by_set_query =
    ".NOT.DELETED().AND.(ACTIVITY  = 0.OR.ACTIVITY  = 2).AND.MEDIA->OWNER # 'del_info'"
    ".AND.FILES > 0";
constexpr std::string_view by_set_order =
    "DESCEND(STR(ACTIVITY))+ASCEND(STR(MED_TYPE))+ASCEND(STR(MEDIA->VOL_ID))+DESCEND(BKP_DATE)";

// The by-volume query for the families flagged; empty when none is (nothing to list).
std::string by_volume_query(const MediaTypes& types) {
  std::string codes;
  for (int code = 0; code < 8; ++code) {
    if (types.family[code] == 0) continue;
    codes += (codes.empty() ? "TYPE = " : ".OR.TYPE = ") + std::to_string(code);
  }
  if (codes.empty()) return {};
  return ".NOT.DELETED().AND.JobsTable->ACTIVITY = 0.AND.OWNER # 'del_info'.AND.(" + codes + ")";
}

// Builds the display walk: xbase::code::success, xbase::code::eof when there is nothing to
// list, or a failure.
int start_display(catalog_state& s, const MediaTypes& types) {
  xbase::relation& r = s.media.display_relation();
  catalog_table& jobs = s.jobs.desktop();
  catalog_table& links = s.media.medbkp();
  catalog_table& media = s.media.media();
  if (!jobs.is_open() || !links.is_open() || !media.is_open()) return xbase::code::err_closed;
  int second = 0, third = 0;
  int rc;
  if (types.all != 0) {
    rc = r.init(jobs.data(), &jobs.index());
    if (rc == xbase::code::success)
      rc = r.add_slave(xbase::relation::master, links.data(), links.index(), "MB_1", "REC_ID",
                       xbase::relation_type::scan, second);
    if (rc == xbase::code::success)
      rc = r.add_slave(second, media.data(), media.index(), "MED_TAG", "VOL_ID",
                       xbase::relation_type::scan, third);
    if (rc == xbase::code::success) rc = r.set_query(by_set_query);
    if (rc == xbase::code::success) rc = r.set_sort(by_set_order);
  } else {
    const std::string query = by_volume_query(types);
    if (query.empty()) return xbase::code::eof;
    rc = r.init(media.data(), &media.index());
    if (rc == xbase::code::success)
      rc = r.add_slave(xbase::relation::master, links.data(), links.index(), "MB_2", "VOL_ID",
                       xbase::relation_type::scan, second);
    if (rc == xbase::code::success)
      rc = r.add_slave(second, jobs.data(), jobs.index(), "BKP_RECID", "REC_ID",
                       xbase::relation_type::scan, third);
    if (rc == xbase::code::success) rc = r.set_query(query);
  }
  return rc;
}

// Whether the view shows the index path of its sets: for the families other than tape.
bool shows_index_path(const MediaTypes& types) {
  for (int code : {0, 1, 4, 5, 6, 7})
    if (types.family[code] != 0) return true;
  return false;
}

// The next row of an imports listing over `filter` and `sort`: true on a row.
bool next_import(job_listing& l, catalog_table& jobs, std::string_view filter,
                 std::string_view sort) {
  int rc;
  if (l.active) {
    rc = l.query.skip();
  } else {
    l.active = true;
    rc = l.query.start(jobs, filter, sort) == code::row_found ? int(xbase::code::success)
                                                              : int(xbase::code::eof);
  }
  if (rc == xbase::code::success) return true;
  l.free();
  return false;
}

}  // namespace

int DisplayMediaBackups(MediaTypes types, Backup& set, Media& volume) {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  const bool active = s.media.display_cursor().active;
  // Rows deleted since the last pack go first, as the view always did (a process that writes
  // no table leaves them: the walks pass deleted rows by).
  if (!active && !routed()) s.jobs.pack_desktop(false);
  if (step_view(s.media.display_cursor(), s.media.display_relation(), active,
                [&](xbase::relation&) { return start_display(s, types); }) != xbase::code::success)
    return code::none;
  fill_volume(s.media.media(), volume, false);
  fill_job_record(s.jobs.desktop(), set,
                  {job_fill::script_source::set_name_unless_backup,
                   shows_index_path(types) ? job_fill::index_target::view_idx_pth
                                           : job_fill::index_target::none});
  return code::done;
}

int UpdateMediaBackups(Backup& set, Media& volume, const char* date) {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  const bool active = s.media.update_cursor().active;
  if (!active && !routed()) s.jobs.pack_desktop(false);
  if (NextMediaViewRow(s.media, s.jobs.desktop(), volume, active, text_of(date)) !=
      xbase::code::success)
    return code::none;
  ReadJobRow(s.jobs.desktop(), set);
  return code::done;
}

int DisplayImports(Backup& set) {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  if (!next_import(s.media.imports(), s.jobs.desktop(), ".NOT.DELETED().AND.ACTIVITY = 2", ""))
    return code::none;
  fill_job_record(
      s.jobs.desktop(), set,
      {job_fill::script_source::set_name_unless_backup, job_fill::index_target::view_idx_pth});
  return code::done;
}

int UpdateMediaImports(const char* date, Backup& set) {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  job_listing& l = s.media.new_imports();
  const std::string after = xbase::quote_literal(text_of(date));
  // A date no literal can hold lists nothing.
  const std::string filter = after.empty()
                                 ? std::string(".F.")
                                 : ".NOT.DELETED().AND.ACTIVITY = 2.AND.BKP_DATE > " + after;
  if (!next_import(l, s.jobs.desktop(), filter, "DESCEND(BKP_DATE)")) return code::none;
  fill_job_summary(s.jobs.desktop(), set);
  return code::done;
}

}  // namespace qr
