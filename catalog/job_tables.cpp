#include "catalog/job_tables.h"

#include <algorithm>
#include <span>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/locked_write.h"
#include "catalog/table_definitions.h"
#include "foundation/job_key.h"
#include "platform/xbase/codes.h"

namespace qr::catalog {
namespace {

struct required_column {
  int column;
  int failure;
};

// The columns each side cannot do without, in the order they are checked.
constexpr required_column desktop_required[] = {
    {jobs::rec_id, code::column_rec_id},         {jobs::script, code::column_script},
    {jobs::script_pth, code::column_script_pth}, {jobs::bkp_date, code::column_bkp_date},
    {jobs::seq_no, code::column_seq_no},         {jobs::prev_recid, code::column_prev_recid},
    {jobs::next_recid, code::column_next_recid}, {jobs::bkpset_pth, code::column_bkpset_pth},
    {jobs::log_pth, code::column_log_pth},       {jobs::defscr_ind, code::column_defscr_ind},
    {jobs::rmvmed_ind, code::column_rmvmed_ind}, {jobs::max_seq_no, code::column_max_seq_no},
    {jobs::status_ind, code::column_status_ind}, {jobs::activity, code::column_activity},
    {jobs::comp_name, code::column_comp_name}};

constexpr required_column engine_required[] = {
    {jobs::rec_id, code::column_rec_id},         {jobs::script, code::column_script},
    {jobs::script_pth, code::column_script_pth}, {jobs::bkp_type, code::column_bkp_type},
    {jobs::rot_sch, code::column_rot_sch},       {jobs::idx_type, code::column_idx_type},
    {jobs::bkp_date, code::column_bkp_date},     {jobs::bkpset_pth, code::column_bkpset_pth},
    {jobs::idx_pth, code::column_idx_pth},       {jobs::seq_no, code::column_seq_no},
    {jobs::prev_recid, code::column_prev_recid}, {jobs::next_recid, code::column_next_recid},
    {jobs::partl_ind, code::column_partl_ind},   {jobs::defscr_ind, code::column_defscr_ind},
    {jobs::rmvmed_ind, code::column_rmvmed_ind}, {jobs::max_seq_no, code::column_max_seq_no},
    {jobs::status_ind, code::column_status_ind}, {jobs::activity, code::column_activity},
    {jobs::log_pth, code::column_log_pth},       {jobs::comp_name, code::column_comp_name}};

std::span<const required_column> required_for(JobTables::side s) {
  switch (s) {
    case JobTables::side::desktop:
      return desktop_required;
    case JobTables::side::engine:
      return engine_required;
    case JobTables::side::plain:
      break;
  }
  return {};
}

// The code of the first required column that `present` says is missing; code::success when
// none is.
template <typename Present>
int first_missing(std::span<const required_column> required, Present present) {
  for (const required_column& r : required)
    if (!present(r.column)) return r.failure;
  return code::success;
}

}  // namespace

int JobTables::open(side s, const std::filesystem::path& db, xbase::open_access access) {
  catalog_table& t = s == side::desktop ? desktop_ : engine_;
  if (s == side::desktop) {
    backup_sets_.free();
    scripts_.free();
    logs_.free();
  } else {
    engine_query_.free();
  }
  const std::filesystem::path path = db / jobs_table().file;
  const auto required = required_for(s);
  bool created = false;
  int rc =
      t.open(path, jobs_table(), code::open_failed, code::create_failed, true, &created, access);
  if (rc == code::open_failed) {
    // An index that cannot be opened because a tag names a column the table lacks: say which
    // required column it is.
    const std::vector<std::string> names = catalog_table::column_names(path);
    if (!names.empty()) {
      const int missing = first_missing(required, [&](int c) {
        return std::find(names.begin(), names.end(), jobs_table().fields[size_t(c)].name) !=
               names.end();
      });
      if (missing != code::success) rc = missing;
    }
    return rc;
  }
  if (rc != code::success) return rc;
  if ((rc = first_missing(required, [&](int c) { return t.has_column(c); })) != code::success) {
    t.close();
    return rc;
  }
  if (created && (rc = write_format_row(t)) != code::success) {
    t.close();
    return rc;
  }
  return code::success;
}

int JobTables::write_format_row(catalog_table& t) {
  const int rc = append_locked(t, [](catalog_table& row) {
    return row.set_text(jobs::rec_id, key_version) == xbase::code::success &&
                   row.set_text(jobs::script, "7.1") == xbase::code::success
               ? code::success
               : code::create_failed;
  });
  return rc == code::success ? code::success : code::create_failed;
}

int JobTables::close_desktop() {
  backup_sets_.free();
  scripts_.free();
  logs_.free();
  return desktop_.close() == xbase::code::success ? code::success : code::close_failed;
}

int JobTables::close_engine() {
  engine_query_.free();
  return engine_.close() == xbase::code::success ? code::success : code::close_failed;
}

int pack_locked(catalog_table& t, bool compress_memo) {
  xbase::table& d = t.data();
  int rc = d.pack();
  if (rc == xbase::code::success && compress_memo && d.has_memo_file()) rc = d.compact_memo();
  return rc == xbase::code::success ? code::success : code::failed;
}

int pack_table(catalog_table& t, bool compress_memo) {
  xbase::table& d = t.data();
  if (d.lock_all() != xbase::code::success) return code::failed;
  const int rc = pack_locked(t, compress_memo);
  const int released = d.unlock();
  return rc == code::success && released == xbase::code::success ? code::success : code::failed;
}

int JobTables::pack_desktop(bool compress_memo) { return pack_table(desktop_, compress_memo); }

}  // namespace qr::catalog
