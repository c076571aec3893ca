#pragma once
// The tables of the program database folder as this system creates them: file name, columns
// in file order and tags. A table is never restructured after it was created; opening binds
// its columns by name (catalog_table.h), in the order the column enums below give.
//
// The catalogue's own tables (jobs, media, media links, and each job's file index) and the
// scheduler's two tables, which the catalogue copies and packs with the rest of the folder.

#include <string>
#include <vector>

#include "platform/xbase/compound_index.h"
#include "platform/xbase/field_def.h"

namespace qr::catalog {

struct table_definition {
  std::string file;
  std::vector<xbase::field_def> fields;
  std::vector<xbase::tag_def> tags;
};

// Columns of each table, in file order.
// clang-format off
namespace jobs {
enum column : int {
  rec_id, script, script_pth, bkp_date, bkp_type, rot_sch, idx_type, bkpset_pth, idx_pth,
  seq_no, prev_recid, next_recid, partl_ind, log_pth, defscr_ind, rmvmed_ind, max_seq_no,
  status_ind, activity, comp_name, map_info, map_ind, medseqinfo, medseq_ind, desc, encryp_ind,
  bytes, files, med_type, dr_ind, column_count
};
}
namespace media {
enum column : int {
  vol_id, rot_num, num_write, init_date, exp_date, full_ind, seq_no, owner, desc, type, format,
  h_treeitem, file_pth, hash, column_count
};
}
namespace medbkp {
enum column : int { rec_id, vol_id, set_num, seq_no, del_ind, column_count };
}
namespace files {
enum column : int {
  file_id, file_pth, hash, max_fileid, file_name, sort_ind, file_type, file_ind, updt_vers,
  column_count
};
}
namespace versions {
enum column : int {
  file_id, rec_id, file_type, file_ind, version, nonsel_ind, icon, size, time, seq_no, offset,
  attrib, chk_id_ind, compl_ind, prv_fileid, common_ind, max_vers, column_count
};
}
namespace schedule {
enum column : int {
  sch_id, rec_id, rec_type, sch_name, lst_run, nxt_run, status, num_days, sun_ind, mon_ind,
  tues_ind, wed_ind, thurs_ind, fri_ind, sat_ind, num_wks, num_hrs, num_mons, day_of_mon,
  script_pth, delete_ind, lst_status, save_runtm, sort, runnow_ind, ovrwrt_ind, qvigil_ind,
  column_count
};
}
namespace schedule_log {
enum column : int { rec_type, sch_name, lst_run, lst_status, rec_id, column_count };
}
// clang-format on

const table_definition& jobs_table();
const table_definition& media_table();
const table_definition& medbkp_table();
const table_definition& files_table();
const table_definition& versions_table();
const table_definition& schedule_table();
const table_definition& schedule_log_table();

}  // namespace qr::catalog
