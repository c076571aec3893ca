#include "catalog/media_view_rows.h"

#include <functional>
#include <string>

#include "catalog/column_text.h"
#include "catalog/key_lookup.h"
#include "catalog/table_definitions.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expression.h"

namespace qr::catalog {
namespace {

// The walk's rows after `date`; empty when the date cannot be written as a literal.
std::string view_filter(std::string_view date) {
  const std::string after = xbase::quote_literal(date);
  if (after.empty()) return {};
  return ".NOT.DELETED().AND.((ACTIVITY = 2.AND.BKP_DATE > " + after + ").OR.(ACTIVITY = 0" +
         special_keys_excluded() + ".AND.FILES > 0.AND.BKP_DATE > " + after + "))";
}

constexpr std::string_view view_order =
    "DESCEND(STR(ACTIVITY))+ASCEND(STR(MED_TYPE))+ASCEND(STR(MEDIA->VOL_ID))+DESCEND(BKP_DATE)";

int build(xbase::relation& r, MediaTables& m, catalog_table& jobs, std::string_view date) {
  const std::string filter = view_filter(date);
  if (filter.empty() || !jobs.is_open() || !m.medbkp().is_open() || !m.media().is_open())
    return xbase::code::err_closed;
  int links = 0, volumes = 0;
  int rc = r.init(jobs.data(), &jobs.index());
  if (rc == xbase::code::success)
    rc = r.add_slave(xbase::relation::master, m.medbkp().data(), m.medbkp().index(), "MB_1",
                     "REC_ID", xbase::relation_type::scan, links);
  if (rc == xbase::code::success)
    rc = r.add_slave(links, m.media().data(), m.media().index(), "MED_TAG", "VOL_ID",
                     xbase::relation_type::scan, volumes);
  if (rc == xbase::code::success) rc = r.set_query(filter);
  if (rc == xbase::code::success) rc = r.set_sort(view_order);
  return rc;
}

}  // namespace

void fill_volume(const catalog_table& media, Media& out, bool with_tree_item) {
  const auto number = [&](int column) { return int32_t(media.integer(column)); };
  out.VOL_ID = uint32_t(media.integer(media::vol_id));
  out.ROT_NUM = number(media::rot_num);
  out.NUM_WRITE = number(media::num_write);
  out.INIT_DATE = number(media::init_date);
  out.EXP_DATE = number(media::exp_date);
  out.FULL_IND = media.integer(media::full_ind) != 0 ? 1 : 0;
  out.SEQ_NO = number(media::seq_no);
  put_record_text(out.OWNER, media.trimmed(media::owner));
  put_record_text(out.DESC, media.trimmed(media::desc));
  out.TYPE = number(media::type);
  out.FORMAT = number(media::format);
  if (with_tree_item) out.H_TREEITEM = uint32_t(media.integer(media::h_treeitem));
  put_record_text(out.FILE_PTH, media.trimmed(media::file_pth), sizeof out.FILE_PTH - 1);
}

int step_view(MediaTables::view_cursor& cursor, xbase::relation& walk, bool active,
              const std::function<int(xbase::relation&)>& build_walk) {
  int rc = xbase::code::success;
  if (!active) {
    cursor = {true, 1};
    walk.free();
    rc = build_walk(walk);
    if (rc == xbase::code::success) rc = walk.top();
  } else {
    // On from the row handed out last: the walk's rows were settled when it started, so each
    // step costs the same however far the walk is.
    rc = walk.skip(1);
    ++cursor.rows;
  }
  if (rc == xbase::code::success) return rc;
  cursor = {};
  walk.free();
  return xbase::code::eof;
}

int NextMediaViewRow(MediaTables& m, catalog_table& jobs, Media& out, bool active,
                     std::string_view date) {
  const int rc = step_view(m.update_cursor(), m.update_relation(), active,
                           [&](xbase::relation& walk) { return build(walk, m, jobs, date); });
  if (rc == xbase::code::success) fill_volume(m.media(), out, true);
  return rc;
}

}  // namespace qr::catalog
