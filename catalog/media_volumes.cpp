#include "catalog/media_volumes.h"

#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/column_text.h"
#include "catalog/export_support.h"
#include "catalog/locked_write.h"
#include "catalog/path_lookup.h"
#include "catalog/path_text.h"
#include "catalog/table_definitions.h"
#include "catalog/table_query.h"
#include "foundation/job_key.h"
#include "platform/xbase/codes.h"

namespace qr::catalog {
namespace {

constexpr std::string_view live = ".NOT.DELETED()";

std::string volume_filter(uint32_t vol_id) {
  return std::string(live) + ".AND.VOL_ID = " + std::to_string(vol_id);
}

// Puts `media` on the live volume at `path`: code::row_found, code::no_row, or
// code::query_not_made.
int find_at(catalog_table& media, std::string_view path) {
  path_match match;
  if (!media.is_open() ||
      find_path(media, "M_HASH", media::file_pth, path, match) != xbase::code::success)
    return code::query_not_made;
  if (match.recno == 0) return code::no_row;
  return media.data().go(match.recno) == xbase::code::success ? code::row_found
                                                              : code::query_not_made;
}

// The number of live links of a volume.
int32_t count_links(catalog_table& links, uint32_t vol_id) {
  table_query query;
  int32_t count = 0;
  if (query.start(links, volume_filter(vol_id)) != code::row_found) return 0;
  for (int rc = xbase::code::success; rc == xbase::code::success; rc = query.skip()) ++count;
  return count;
}

int32_t integer32(const catalog_table& t, int column) { return int32_t(t.integer(column)); }

}  // namespace

int count_volumes(MediaTables& m, uint32_t vol_id, int type) {
  table_query query;
  const int rc =
      query.start(m.media(), volume_filter(vol_id) + ".AND.TYPE = " + std::to_string(type));
  if (rc != code::row_found) return 0;
  return query.skip() == xbase::code::success ? 2 : 1;
}

bool volume_at(MediaTables& m, std::string_view path) {
  return find_at(m.media(), path) == code::row_found;
}

int volume_id_at(MediaTables& m, std::string_view path, uint32_t& vol_id) {
  const int rc = find_at(m.media(), path);
  if (rc == code::no_row) return code::none;
  if (rc != code::row_found) return code::failed;
  vol_id = uint32_t(m.media().integer(media::vol_id));
  return code::done;
}

int add_volume(MediaTables& m, const Media& r) {
  const std::string_view path = record_text(r.FILE_PTH);
  const int rc = append_locked(m.media(), [&](catalog_table& row) {
    const auto number = [&](int column, int64_t value) {
      return put_integer(row, column, value, code::append_failed);
    };
    const auto text = [&](int column, std::string_view value) {
      return put_text(row, column, value, code::append_failed);
    };
    return first_failure({number(media::vol_id, r.VOL_ID),
                         number(media::rot_num, r.ROT_NUM),
                         number(media::num_write, r.NUM_WRITE),
                         number(media::init_date, r.INIT_DATE),
                         number(media::exp_date, r.EXP_DATE),
                         number(media::full_ind, r.FULL_IND != 0 ? 1 : 0),
                         number(media::seq_no, r.SEQ_NO),
                         text(media::owner, record_text(r.OWNER)),
                         number(media::type, r.TYPE),
                         number(media::format, r.FORMAT),
                         text(media::desc, record_text(r.DESC)),
                         number(media::h_treeitem, 0),
                         number(media::hash, path_hash(path)),
                         text(media::file_pth, path)});
  });
  return rc == code::success ? code::done : rc;
}

int read_volume(MediaTables& m, Media& r) {
  catalog_table& media = m.media();
  table_query query;
  const int rc = r.VOL_ID == 0 ? find_at(media, record_text(r.FILE_PTH))
                               : query.start(media, volume_filter(r.VOL_ID));
  if (rc == code::no_row) return code::none;
  if (rc != code::row_found) return code::failed;
  r.ROT_NUM = integer32(media, media::rot_num);
  r.NUM_WRITE = integer32(media, media::num_write);
  r.INIT_DATE = integer32(media, media::init_date);
  r.EXP_DATE = integer32(media, media::exp_date);
  r.FULL_IND = media.integer(media::full_ind) != 0 ? 1 : 0;
  r.SEQ_NO = integer32(media, media::seq_no);
  put_record_text(r.OWNER, media.trimmed(media::owner));
  put_record_text(r.DESC, media.trimmed(media::desc));
  r.TYPE = integer32(media, media::type);
  r.FORMAT = integer32(media, media::format);
  if (r.VOL_ID != 0) {
    // The location is a memo of any length; the record keeps a terminated beginning of it.
    put_record_text(r.FILE_PTH, media.trimmed(media::file_pth), sizeof r.FILE_PTH - 1);
  } else {
    r.VOL_ID = uint32_t(media.integer(media::vol_id));
  }
  r.BKP_COUNT = count_links(m.medbkp(), r.VOL_ID);
  return code::done;
}

int tree_item_of(MediaTables& m, int type, uint32_t vol_id, uint32_t& item) {
  table_query query;
  const int rc = query.start(m.media(), std::string(live) + ".AND.TYPE = " + std::to_string(type) +
                                            ".AND.VOL_ID = " + std::to_string(vol_id));
  if (rc == code::no_row) return code::none;
  if (rc != code::row_found) return code::failed;
  item = uint32_t(m.media().integer(media::h_treeitem));
  return code::done;
}

int tree_item_at(MediaTables& m, std::string_view path, uint32_t& item) {
  const int rc = find_at(m.media(), path);
  if (rc == code::no_row) return code::none;
  if (rc != code::row_found) return code::failed;
  item = uint32_t(m.media().integer(media::h_treeitem));
  return code::done;
}

int link_volume(MediaTables& m, const Medbkp& r) {
  catalog_table& media = m.media();
  catalog_table& links = m.medbkp();
  const std::string_view key = trim_trailing_blanks(record_text(r.REC_ID));
  if (key.size() > job_key_length) return code::rec_id_too_long;
  if (key.empty()) return code::rec_id_empty;
  if (!media.is_open() || !links.is_open()) return code::query_not_made;

  // The link is kept even when the volume is not recorded (yet): the set's number on its media
  // must stay known to the engine, which records volumes and links in either order.
  int rc = append_locked(links, [&](catalog_table& row) {
    const auto number = [&](int column, int64_t value) {
      return put_integer(row, column, value, code::append_failed);
    };
    return first_failure({put_text(row, medbkp::rec_id, key, code::append_failed),
                         number(medbkp::vol_id, r.VOL_ID), number(medbkp::set_num, r.SET_NUM),
                         number(medbkp::seq_no, r.SEQ_NO), number(medbkp::del_ind, 0)});
  });
  if (rc != code::success) return rc;

  // The volume is looked for under the lock: another process may change or move it.
  table_query query;
  rc = under_lock(media, [&] {
    const int found = query.start(media, volume_filter(r.VOL_ID));
    query.free();
    if (found != code::row_found) return found == code::no_row ? code::failed : found;
    return change_row(media, [&](catalog_table& row) {
      return put_integer(row, media::num_write, row.integer(media::num_write) + 1,
                         code::write_failed);
    });
  });
  return rc == code::success ? code::done : rc;
}

int set_tree_item(MediaTables& m, uint32_t vol_id, uint32_t item) {
  catalog_table& media = m.media();
  if (!media.is_open()) return code::none;
  if (!fits_width(item, media_table().fields[media::h_treeitem].length))
    return code::value_too_wide;
  table_query query;
  const int rc = under_lock(media, [&] {
    const int found = query.start(media, volume_filter(vol_id));
    query.free();
    if (found == code::no_row) return code::success;
    if (found != code::row_found) return code::query_not_made;
    return change_row(media, [&](catalog_table& row) {
      return put_integer(row, media::h_treeitem, item, code::write_failed);
    });
  });
  return rc == code::success ? code::done : rc;
}

}  // namespace qr::catalog
