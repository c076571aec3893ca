#include "catalog/job_row.h"

#include <cstdint>
#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_warning.h"
#include "catalog/column_text.h"
#include "catalog/export_support.h"
#include "catalog/job_record_fill.h"
#include "catalog/locked_write.h"
#include "catalog/table_definitions.h"

namespace qr::catalog {
namespace {

constexpr int64_t max_rot_sch = 999999;  // ROT_SCH and SEQ_NO hold six digits
constexpr int64_t max_seq_no = 999999;

// A record's text as the tests measure it.
template <size_t N>
std::string_view trimmed(const char (&region)[N]) {
  return trim_trailing_blanks(record_text(region));
}

// Length and presence of one text, in the order of the tests.
int check_text(std::string_view text, size_t longest, int too_long, int empty) {
  if (text.size() > longest) return too_long;
  if (text.empty()) return empty;
  return code::success;
}

int check_texts(const Backup& r) {
  int rc = check_text(trimmed(r.REC_ID), 8, code::rec_id_too_long, code::rec_id_empty);
  if (rc != code::success) return rc;
  // The digit test sees the date's trailing blanks.
  if (IsAllDigits(record_text(r.BKP_DATE)) != 0) return code::bkp_date_not_digits;
  if ((rc = check_text(trimmed(r.BKP_DATE), 14, code::bkp_date_too_long, code::bkp_date_empty)) !=
          code::success ||
      (rc = check_text(trimmed(r.BKP_TYPE), 10, code::bkp_type_too_long, code::bkp_type_empty)) !=
          code::success)
    return rc;
  if (r.ROT_SCH > max_rot_sch) return code::rot_sch_too_large;
  if ((rc = check_text(trimmed(r.IDX_TYPE), 5, code::idx_type_too_long, code::idx_type_empty)) !=
      code::success)
    return rc;
  if (trimmed(r.SCRIPT).size() > 240) return code::script_too_long;
  if ((rc = check_text(trimmed(r.BKPSET_PTH), 240, code::bkpset_pth_too_long,
                       code::bkpset_pth_empty)) != code::success)
    return rc;
  if (trimmed(r.SCRIPT_PTH).size() > 240) return code::script_pth_too_long;
  return code::success;
}

int check_numbers(const Backup& r) {
  if (r.DEFSCR_IND != 0 && r.DEFSCR_IND != 1) return code::defscr_ind_out_of_range;
  if (r.RMVMED_IND != 0 && r.RMVMED_IND != 1) return code::rmvmed_ind_out_of_range;
  if (r.SEQ_NO > 1) {
    const int rc =
        check_text(trimmed(r.PREV_RECID), 8, code::prev_recid_too_long, code::prev_recid_empty);
    if (rc != code::success) return rc;
    if (r.SEQ_NO > max_seq_no) return code::seq_no_too_large;
  }
  return code::success;
}

// Sets the columns of the new row in their order; the code of the first value refused is the
// result (the row is then dropped).
int fill_row(catalog_table& t, const Backup& r) {
  const auto text = [&](int column, std::string_view value, int failure) {
    return put_text(t, column, value, failure);
  };
  const auto number = [&](int column, int64_t value) {
    return put_integer(t, column, value, code::append_failed);
  };
  // Counts and codes too wide for their columns are stored as the nearest value they hold:
  // the job is recorded all the same, with a warning.
  const auto clamped = [&](int column, int64_t value) {
    const std::string what = "JobsTable " + jobs_table().fields[size_t(column)].name + " of job " +
                             std::string(trimmed(r.REC_ID));
    return number(column, clamp_for_column(jobs_table(), column, value, what));
  };
  const auto or_blank = [](std::string_view value) {
    return value.empty() ? std::string_view(" ") : value;
  };
  const bool continuation = r.SEQ_NO >= 2;
  return first_failure({
      number(jobs::partl_ind, 0),
      text(jobs::rec_id, trimmed(r.REC_ID), code::rec_id_refused),
      text(jobs::script, or_blank(trimmed(r.SCRIPT)), code::script_refused),
      text(jobs::script_pth, or_blank(trimmed(r.SCRIPT_PTH)), code::script_pth_refused),
      text(jobs::bkp_date, trimmed(r.BKP_DATE), code::bkp_date_refused),
      text(jobs::bkp_type, trimmed(r.BKP_TYPE), code::bkp_type_refused),
      number(jobs::rot_sch, r.ROT_SCH < 1 ? 0 : r.ROT_SCH),
      text(jobs::idx_type, trimmed(r.IDX_TYPE), code::idx_type_refused),
      text(jobs::bkpset_pth, trimmed(r.BKPSET_PTH), code::bkpset_pth_refused),
      text(jobs::idx_pth, fit_column(record_text(r.IDX_PTH), 242), code::idx_pth_refused),
      continuation ? text(jobs::prev_recid, trimmed(r.PREV_RECID), code::prev_recid_refused)
                   : code::success,
      number(jobs::seq_no, continuation ? r.SEQ_NO : 0),
      number(jobs::defscr_ind, r.DEFSCR_IND),
      number(jobs::rmvmed_ind, r.RMVMED_IND),
      clamped(jobs::max_seq_no, r.MAX_SEQ_NO),
      clamped(jobs::status_ind, r.STATUS_IND),
      clamped(jobs::activity, r.ACTIVITY),
      // Texts that only describe the job are cut to their columns.
      text(jobs::log_pth, fit_column(record_text(r.LOG_PTH), 240), code::append_failed),
      text(jobs::comp_name, fit_column(record_text(r.COMP_NAME), 240), code::append_failed),
      text(jobs::desc, fit_column(record_text(r.DESC), 100), code::append_failed),
      number(jobs::map_ind, 0),
      number(jobs::medseq_ind, 0),
      number(jobs::encryp_ind, r.ENCRYP_IND != 0 ? 1 : 0),
      clamped(jobs::files, r.FILES),
      clamped(jobs::bytes, r.BYTES),
      clamped(jobs::med_type, r.MED_TYPE),
      number(jobs::dr_ind, r.DR_IND != 0 ? 1 : 0),
  });
}

}  // namespace

int check_job_row(const Backup& record) {
  const int rc = check_texts(record);
  return rc != code::success ? rc : check_numbers(record);
}

int AppendJobRow(catalog_table& jobs, const Backup& record) {
  const int rc = check_job_row(record);
  if (rc != code::success) return rc;
  return append_locked(jobs, [&](catalog_table& t) { return fill_row(t, record); });
}

bool set_name_of(std::string_view bkpset_pth, std::string_view& name) {
  const size_t slash = bkpset_pth.rfind('\\');
  if (slash == std::string_view::npos) return false;
  name = bkpset_pth.substr(slash + 1);
  name = name.substr(0, name.find(".qk7"));
  return true;
}

void ReadJobRow(const catalog_table& jobs, Backup& record) {
  fill_job_record(jobs, record,
                  {job_fill::script_source::set_name_unless_backup,
                   job_fill::index_target::view_idx_pth, true});
}

}  // namespace qr::catalog
