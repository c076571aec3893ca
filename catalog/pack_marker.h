#pragma once
// Pack markers: the row of each catalogue table that says deleted rows wait for a pack. An
// operation that deletes rows raises its table's marker; PackAndCompress packs the tables
// whose marker is raised and lowers it.

#include <string_view>

#include "catalog/catalog_table.h"
#include "catalog/table_definitions.h"

namespace qr::catalog {

struct pack_marker {
  std::string_view filter;  // finds the marker row
  int key_column;           // holds "del_info" in the marker row
  int flag_column;          // 1 while deleted rows wait
};

inline constexpr pack_marker jobs_marker{"REC_ID = 'del_info'", jobs::rec_id, jobs::med_type};
inline constexpr pack_marker media_marker{"OWNER = 'del_info'", media::owner, media::type};
inline constexpr pack_marker medbkp_marker{"REC_ID = 'del_info'", medbkp::rec_id,
                                           medbkp::del_ind};

// Sets the marker's flag to 1, appending the marker row when the table has none, under one
// hold of the table's lock. code::success, or the failure of a step (locked_write.h,
// code::query_not_made).
int raise_pack_marker(catalog_table& t, const pack_marker& marker);
// The same for a caller that holds the table's lock.
int raise_pack_marker_locked(catalog_table& t, const pack_marker& marker);

// The marker of the scheduler's log table, which the deletes of sets raise too.
inline constexpr pack_marker schedule_log_marker{"REC_ID = 'del_info'", schedule_log::rec_id,
                                                 schedule_log::lst_status};

}  // namespace qr::catalog
