#include "catalog/job_record_fill.h"

#include <string>
#include <string_view>

#include "catalog/column_text.h"
#include "catalog/job_row.h"
#include "catalog/table_definitions.h"

namespace qr::catalog {
namespace {

constexpr int32_t backup = 0;
constexpr int32_t import = 2;

template <size_t N>
void read_text(const catalog_table& t, int column, char (&region)[N]) {
  put_record_text(region, t.trimmed(column));
}

void set_name_as_script(Backup& r) {
  std::string_view name;
  if (set_name_of(record_text(r.BKPSET_PTH), name)) put_record_text(r.SCRIPT, std::string(name));
}

}  // namespace

void fill_job_record(const catalog_table& jobs, Backup& r, const job_fill& how) {
  const auto number = [&](int column) { return int32_t(jobs.integer(column)); };
  read_text(jobs, jobs::rec_id, r.REC_ID);
  read_text(jobs, jobs::script, r.SCRIPT);
  read_text(jobs, jobs::bkp_date, r.BKP_DATE);
  read_text(jobs, jobs::bkp_type, r.BKP_TYPE);
  r.ROT_SCH = number(jobs::rot_sch);
  read_text(jobs, jobs::idx_type, r.IDX_TYPE);
  read_text(jobs, jobs::bkpset_pth, r.BKPSET_PTH);
  if (how.index == job_fill::index_target::idx_pth) read_text(jobs, jobs::idx_pth, r.IDX_PTH);
  if (how.index == job_fill::index_target::view_idx_pth)
    read_text(jobs, jobs::idx_pth, r.VIEW_IDX_PTH);
  r.SEQ_NO = number(jobs::seq_no);
  read_text(jobs, jobs::prev_recid, r.PREV_RECID);
  read_text(jobs, jobs::next_recid, r.NEXT_RECID);
  r.PARTL_IND = number(jobs::partl_ind);
  read_text(jobs, jobs::log_pth, r.LOG_PTH);
  r.DEFSCR_IND = number(jobs::defscr_ind);
  r.RMVMED_IND = number(jobs::rmvmed_ind);
  r.MAX_SEQ_NO = number(jobs::max_seq_no);
  r.STATUS_IND = number(jobs::status_ind);
  r.ACTIVITY = number(jobs::activity);
  read_text(jobs, jobs::comp_name, r.COMP_NAME);
  read_text(jobs, jobs::desc, r.DESC);
  r.ENCRYP_IND = jobs.integer(jobs::encryp_ind) != 0 ? 1 : 0;
  r.BYTES = jobs.integer(jobs::bytes);
  r.FILES = jobs.integer(jobs::files);
  r.MED_TYPE = number(jobs::med_type);
  r.DR_IND = jobs.integer(jobs::dr_ind) != 0 ? 1 : 0;
  if (!how.script_path_of_backups_only || r.ACTIVITY == backup)
    read_text(jobs, jobs::script_pth, r.SCRIPT_PTH);
  switch (how.script) {
    case job_fill::script_source::column:
      break;
    case job_fill::script_source::set_name_unless_backup:
      if (r.ACTIVITY != backup) set_name_as_script(r);
      break;
    case job_fill::script_source::set_name_for_imports:
      if (r.ACTIVITY == import) set_name_as_script(r);
      break;
  }
}

void fill_job_summary(const catalog_table& jobs, Backup& r) {
  read_text(jobs, jobs::rec_id, r.REC_ID);
  read_text(jobs, jobs::bkp_date, r.BKP_DATE);
  read_text(jobs, jobs::bkpset_pth, r.BKPSET_PTH);
  r.BYTES = jobs.integer(jobs::bytes);
  r.FILES = jobs.integer(jobs::files);
  set_name_as_script(r);
}

}  // namespace qr::catalog
