#pragma once
// Results of QrCatalog. Success is 0 or 1 as each function says; 0 also ends a listing; the
// negative values below are failures. The numbers are shared with the engine, the desktop
// program and the scheduler, which compare against them.

namespace qr::catalog::code {

inline constexpr int success = 0;
inline constexpr int done = 1;
inline constexpr int none = 0;  // a lookup whose success is 1 found nothing
inline constexpr int failed = -1;  // also: a row or a parent folder that is not recorded

// Starting the table library (never fails with this system's engine).
inline constexpr int library_start_failed = -1464;

// Opening and creating tables. JobsTable.dbf (and the per-job, schedule and copy tables) use
// the first pair, MEDIA.DBF and MEDBKP.DBF the second.
inline constexpr int open_failed = -260;
inline constexpr int create_failed = -270;
inline constexpr int media_open_failed = -262;
inline constexpr int media_create_failed = -272;
inline constexpr int close_failed = -263;

// Writing a row of a catalogue table under its whole-table lock: the step that failed.
inline constexpr int lock_failed = -280;
inline constexpr int append_start_failed = -281;
inline constexpr int append_failed = -282;
inline constexpr int unlock_failed = -283;
inline constexpr int write_failed = -284;  // a changed row could not be written back
// A unique tag holds the new row's key already (a job's REC_ID with the same BKP_DATE, a
// volume's VOL_ID, a job's link to the same set of a volume): nothing was written.
inline constexpr int duplicate_row = -1601;
// A number does not fit the width of its column: nothing was written.
inline constexpr int value_too_wide = -1554;
// A job key that is not one of one to eight lower-case hexadecimal digits, nor a special key.
inline constexpr int bad_job_key = -1600;

// A change handed to the service (SetCatalogChangeRoute): the service refused it, since it
// touches a set of another user, which only an administrator changes; or it never reached the
// service (nothing changed).
inline constexpr int refused = -1620;
inline constexpr int not_delivered = -1621;

// Query cursors.
inline constexpr int query_not_made = -740;
inline constexpr int query_refused = -741;  // the query or sort expression is not valid
inline constexpr int query_not_freed = -743;
inline constexpr int cursor_not_freed_on_close = -748;
inline constexpr int first_move_failed = -744;  // a listing's move to its first row
inline constexpr int next_move_failed = -745;   // a listing's move to its next row
inline constexpr int count_failed = -290;       // the table's row count cannot be read

// Changing one column of the listed sets: the column is not one that may change, or the value
// breaks its rule (with rec_id_too_long, rec_id_empty, bkp_date_* above).
inline constexpr int column_not_allowed = -1493;
inline constexpr int value_too_long = -1472;
inline constexpr int script_empty = -1479;

// Required JobsTable.dbf columns that an open could not find.
inline constexpr int column_rec_id = -1440;
inline constexpr int column_script = -1441;
inline constexpr int column_script_pth = -1443;
inline constexpr int column_bkp_type = -1444;
inline constexpr int column_rot_sch = -1445;
inline constexpr int column_idx_type = -1446;
inline constexpr int column_bkp_date = -1447;
inline constexpr int column_bkpset_pth = -1451;
inline constexpr int column_idx_pth = -1452;
inline constexpr int column_seq_no = -1499;
inline constexpr int column_prev_recid = -1500;
inline constexpr int column_next_recid = -1501;
inline constexpr int column_partl_ind = -1502;
inline constexpr int column_defscr_ind = -1503;
inline constexpr int column_rmvmed_ind = -1504;
inline constexpr int column_max_seq_no = -1505;
inline constexpr int column_status_ind = -1506;
inline constexpr int column_activity = -1507;
inline constexpr int column_log_pth = -1508;
inline constexpr int column_comp_name = -1509;

// The job row writer's tests of a record, in the order they run; the first that fails is
// returned and nothing is written.
inline constexpr int rec_id_too_long = -1471;
inline constexpr int rec_id_empty = -1478;
inline constexpr int bkp_date_not_digits = -1484;
inline constexpr int bkp_date_too_long = -1473;
inline constexpr int bkp_date_empty = -1480;
inline constexpr int bkp_type_too_long = -1475;
inline constexpr int bkp_type_empty = -1482;
inline constexpr int rot_sch_too_large = -1476;
inline constexpr int idx_type_too_long = -1477;
inline constexpr int idx_type_empty = -1483;
inline constexpr int script_too_long = -1532;
inline constexpr int bkpset_pth_too_long = -1534;
inline constexpr int bkpset_pth_empty = -1535;
inline constexpr int script_pth_too_long = -1537;
inline constexpr int defscr_ind_out_of_range = -1538;
inline constexpr int rmvmed_ind_out_of_range = -1539;
inline constexpr int prev_recid_too_long = -1540;  // a continuation's PREV_RECID
inline constexpr int prev_recid_empty = -1541;
inline constexpr int seq_no_too_large = -1542;
// A value the table engine refused while the row was written (the tests above make this a
// failure of the engine itself). Some share their number with a test's code, as callers know
// them.
inline constexpr int rec_id_refused = -1455;
inline constexpr int bkp_date_refused = -1457;
inline constexpr int bkp_type_refused = -1459;
inline constexpr int idx_type_refused = -1460;
inline constexpr int idx_pth_refused = -1544;
inline constexpr int script_refused = script_too_long;
inline constexpr int script_pth_refused = defscr_ind_out_of_range;
inline constexpr int bkpset_pth_refused = bkpset_pth_empty;
inline constexpr int prev_recid_refused = prev_recid_too_long;

// Recording files and folders: the step of the per-job tables that failed.
inline constexpr int files_lock_failed = -287;
inline constexpr int files_append_start_failed = -291;
inline constexpr int files_path_failed = -1553;
inline constexpr int files_append_failed = -292;
inline constexpr int files_unlock_failed = -293;
inline constexpr int versions_lock_failed = -285;
inline constexpr int versions_append_start_failed = -286;
inline constexpr int versions_key_failed = -1551;
inline constexpr int versions_append_failed = -294;
inline constexpr int versions_unlock_failed = -295;
inline constexpr int folder_path_failed = -1456;

// Results of the recording functions that are not failures.
inline constexpr int recorded_under_folder = 0;
inline constexpr int recorded_alone = 1;  // a root, an unparented item, or already recorded
inline constexpr int no_parent = -1;

// A query cursor's first move.
inline constexpr int row_found = 1;
inline constexpr int no_row = -1;

}  // namespace qr::catalog::code
