#include "engine/operation_steps.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/catalogued_items.h"
#include "engine/bundle/set_identity.h"
#include "engine/file_selection.h"
#include "engine/item/acl_stream.h"
#include "engine/item/file_items.h"
#include "engine/item/restore_pool.h"
#include "engine/item/verify_ahead.h"
#include "engine/job_control.h"
#include "engine/job_history.h"
#include "engine/scan/folder_stamps.h"
#include "engine/set_made_for.h"
#include "engine/script/counted_restore_end.h"
#include "engine/script/text_compare.h"
#include "foundation/job_log.h"

namespace qr::engine::operation_steps {

namespace {

void record_restore(operation& op) {
  current_job& job = op.job;
  const job_params& p = job.params;
  Backup row{};
  fill_row_heading(row, job.job_key, job);
  put_text(row.SCRIPT, "Restore");
  put_text(row.BKPSET_PTH, (p.disc_read ? p.device_url : job.open_text).str());
  row.MED_TYPE = p.disc_read ? media_disc : media_disk;
  put_text(row.IDX_PTH, "None");
  row.MAX_SEQ_NO = 1;
  row.STATUS_IND = job_row_status(job);
  row.ACTIVITY = row_restore;
  row.ENCRYP_IND = p.encrypt ? 1 : 0;
  put_text(row.COMP_NAME, job.computer_name);
  keep_in_history(row, job);
  put_text(state().jobstat.status, "Updating database. Please wait...");
  add_job_row(row);
}

// A restore of a counted selection has its files once as many as were selected are restored;
// files left out by the selection do not count towards it. Files still being written on the
// workers may yet count: they are waited for once they could make up the number.
bool restore_selection_done(const current_job& job, bundle::BUNDLE_TRANSPORT_S& t) {
  const job_params& p = job.params;
  if (!restore_counts_chosen(p)) return false;
  if (state().jobstat.files_finished + int64_t(restores_in_flight()) >= p.nfiles) {
    settle_restores(&t, true);
    publish_item_counters();
  }
  return state().jobstat.files_finished >= p.nfiles;
}

// A restore of a counted selection that ended before it restored them all says how many it
// left out: the set ended early, could not be read on, or the job was stopped.
void report_unrestored(const job_params& p) {
  if (!restore_counts_chosen(p)) return;
  const int64_t left = int64_t(p.nfiles) - state().jobstat.files_finished;
  if (left <= 0) return;
  unistr line;
  unistr::format(line, "Selected files not restored: %lld of %d\n", static_cast<long long>(left),
                 p.nfiles);
  log_level_line(stop_requested() ? log_level_warning : log_level_error, line);
}

// The catalogue key of the set a restore or verify reads: the one its script names, else the
// one in the set's header when the catalogue keeps that set's index; empty when neither.
std::string catalogue_key_of(const current_job& job) {
  if (!job.params.set_key.empty()) return job.params.set_key;
  if (job.open_text.str().rfind("disk://", 0) != 0) return {};
  const std::string held = bundle::identify_set(job.open_text.str(), "", {}, {}).held_key;
  return set_catalogued(job.data_folder, held) ? held : std::string();
}

// Whether the catalogue's list of the set's items under `key` was read from the set itself by
// an import: what the import could not read of it (or all of it, when it read none) is in no
// catalogue. Where the job table holds no row of the key, a header naming another key tells.
bool catalogue_read_from_set(const current_job& job, const std::string& key) {
  const catalog::recorded_set recorded = recorded_set_of(job.data_folder, key);
  if (recorded.kind != catalog::recorded_set::row::none)
    return recorded.kind == catalog::recorded_set::row::import;
  return job.open_text.str().rfind("disk://", 0) == 0 &&
         bundle::identify_set(job.open_text.str(), "", {}, {}).held_key != key;
}

// Whether the restore reached every item its selection chose that the catalogue lists; false
// where no catalogue lists the set.
bool reached_every_chosen(const current_job& job, reached_items& reached) {
  bool all = true;
  const bool listed = for_each_catalogued_item(
      job.data_folder, catalogue_key_of(job), [&](const std::string& path, bool) {
        if (selection_test(job.params, unistr(path.c_str()), false) == selection_selected &&
            !reached.holds(path))
          all = false;
      });
  return listed && all;
}

// Whether every item the restore chose is a file the catalogue lists as one: nothing is chosen
// but those files, whatever the catalogue lacks.
bool chose_listed_files_only(const current_job& job) {
  std::vector<std::u16string> files;
  for_each_catalogued_item(job.data_folder, catalogue_key_of(job),
                           [&](const std::string& path, bool folder) {
                             if (!folder) files.emplace_back(unistr(path.c_str()).view());
                           });
  return !job.params.inclusions.empty() &&
         std::all_of(job.params.inclusions.begin(), job.params.inclusions.end(),
                     [&](const std::string& chosen) {
                       const unistr wanted(chosen.c_str());
                       return std::any_of(files.begin(), files.end(), [&](const std::u16string& f) {
                         return equals_folded(f, wanted.view());
                       });
                     });
}

// A restore of chosen items held the set's reports of damage: where every chosen item came
// back and nothing else went wrong, the damage lay only in items it read past, which are no
// loss of its own, and is said without blame; otherwise each report is an error, as it would
// have been at once.
void settle_damage_reports(operation& op, bool selection_done, reached_items& reached) {
  bundle::bundle_stream* stream = op.session.stream();
  if (stream == nullptr) return;
  const std::vector<bundle::bundle_stream::held_report> held = stream->take_held_reports();
  if (held.empty()) return;
  // Through an import's catalogue, chosen items the import could not read are in no list: the
  // damage read past may have held them, unless the restore chose files alone, each listed.
  const bool passed_over = selection_done && !stop_requested() && !job_failed(op.job) &&
                           reached_every_chosen(op.job, reached) &&
                           (!catalogue_read_from_set(op.job, catalogue_key_of(op.job)) ||
                            chose_listed_files_only(op.job));
  for (const bundle::bundle_stream::held_report& r : held) {
    // An item read past is not named: it was not asked for.
    if (passed_over && r.format.str() == bundle::text_item_lost) continue;
    log_level_format2(passed_over ? log_level_info : log_level_error, r.format, r.first, r.second);
  }
}

// A restore or verify that lost something names, from the catalogue, each file and folder it
// was asked for and never reached: the set lost them where it is damaged, or before its end.
// Where no catalogue lists the set, what was lost there can only be said, not named.
void name_unreached(operation& op, reached_items& reached) {
  current_job& job = op.job;
  const job_params& p = job.params;
  const bool restore = op.letter == operation_restore;
  if (stop_requested() || p.dr_bck != 0 || p.direct_restore) return;
  const bool count_short =
      restore && p.nfiles > 0 && state().jobstat.files_finished < int64_t(p.nfiles);
  if (!count_short && !job_failed(job)) return;
  const bundle::bundle_stream* stream = op.session.stream();
  // A set the job's key does not open was refused whole, and said so; where its key check is
  // damaged past telling any key, no key opens it, and every item is named.
  const bool refused = stream != nullptr && stream->key_rejected();
  if (refused && !stream->key_check_damaged()) return;
  const bool cut_short = stream != nullptr && stream->cut_short();
  const char* const format =
      refused ? (restore ? "Not restored, as the set's key check is damaged: %s\n"
                         : "Not verified, as the set's key check is damaged: %s\n")
      : restore ? (cut_short ? "Not restored, as the set ends before it: %s\n"
                             : "Not restored, as the set is damaged where it is stored: %s\n")
                : (cut_short ? "Not verified, as the set ends before it: %s\n"
                             : "Not verified, as the set is damaged where it is stored: %s\n");
  const std::string key = catalogue_key_of(job);
  const bool listed = for_each_catalogued_item(
      job.data_folder, key, [&](const std::string& path, bool) {
        if (restore && selection_test(p, unistr(path.c_str()), false) != selection_selected) return;
        if (!reached.holds(path))
          log_level_format1(log_level_error, unistr(format), unistr(path.c_str()));
      });
  if (stream == nullptr || refused) return;
  const bool damaged = stream->damage_seen() != 0 || cut_short;
  if (!listed) {
    if (!damaged) return;
    log_level_line(log_level_error,
                   unistr("The items stored where the set is damaged cannot be named: no "
                          "catalogue of this set lists them\n"));
  } else if ((damaged || count_short || job.items.item_errors_seen) &&
             catalogue_read_from_set(job, key)) {
    // An imported set's catalogue was read from the set itself: what the import could not
    // read of it there is in no catalogue, and an item damaged where its name is stored is
    // lost under another name.
    log_level_line(log_level_error,
                   unistr("The items stored where the set is damaged cannot all be named: its "
                          "catalogue was read from the set, and lists none the import could not "
                          "read\n"));
  }
}

}  // namespace

void run_reading(operation& op) {
  current_job& job = op.job;
  job_params& p = job.params;
  _QR_JOBSTATUS& status = state().jobstat;
  const char letter = op.letter;
  if (letter == operation_verify) {
    put_text(status.task, "Verify");
    status.curtask = 2;
  } else if (letter == operation_restore) {
    put_text(status.task, "Restore");
    status.mindisk = static_cast<int64_t>(p.free) * megabyte;
    status.curtask = 3;
    atomic_flag_of(status.scanComplete).store(1);
    status.bytes_selected = p.tot;
    status.files_selected = p.nfiles;
  } else {
    status.bytes_selected = 0;
    status.files_selected = 0;
    job.items.catalog_record_id = job.job_key;
    put_text(status.task, "Import Backup Set");
    status.mindisk = static_cast<int64_t>(p.free) * megabyte;
    status.curtask = 4;
  }
  set_option_bytes(p);
  imported_totals before;
  if (op.rights && !op.rights->admits_set_file(job.open_text)) {
    job.failed = true;
  } else if ((letter == operation_restore || letter == operation_verify) &&
             !holds_the_set_made_for(job, letter == operation_verify)) {
    job.failed = true;
  } else if (open_set(op) != 0) {
    // A refused set was named with why.
    if (!refused_by_rights(op))
      log_level_format1(log_level_error, unistr("Backup set not found: %s\n"), job.open_text);
    job.failed = true;
  } else if (letter == operation_restore &&
             !tape_holds_the_set_made_for(job, op.device_job.read_set_id)) {
    job.failed = true;
  } else {
    put_text(status.status, letter == operation_verify    ? "Verify running..."
                            : letter == operation_restore ? "Restore running..."
                                                          : "Importing data...");
    bundle::BUNDLE_TRANSPORT_S& t = *op.transport;
    // A verify compares files with the disk on workers while the set is read on.
    std::unique_ptr<verify_ahead> compares;
    if (letter == operation_verify) compares = std::make_unique<verify_ahead>(configured_workers());
    job.items.compares = compares.get();
    // A restore walks to each folder once, not once per file, and writes files on workers
    // while the set is read on.
    folder_cache folders;
    std::optional<restore_pool> finishing;
    if (letter == operation_restore) {
      job.items.restore_folders = &folders;
      // One worker: each file is written in turn, here.
      const unsigned workers = restore_ahead::threads_for(configured_workers());
      if (workers > 1) finishing.emplace(t, job.items, workers);
    }
    if (letter == operation_restore && restore_counts_chosen(p) && op.session.stream() != nullptr)
      op.session.stream()->hold_damage_reports();
    const bool tape_import = letter == operation_import && is_tape(p);
    if (tape_import) begin_imported_set(job);
    bool selection_done = false;
    counted_restore_end counted_end(p);
    reached_items reached;
    if (letter != operation_import) job.items.reached = &reached;
    for (int found = op.session.next_item(t); !stop_requested(); found = op.session.next_item(t)) {
      // A tape import goes on with the tape's next set at the end of each; past its last
      // set the reopen fails, and the import is done.
      if (found != 0 && !(tape_import && next_imported_set(op, before))) break;
      if (found != 0) continue;
      honour_pause();
      if (stop_requested()) break;
      // Damage of an item the restore did not choose is held, not logged: the item was not
      // read whole all the same.
      const bundle::bundle_stream* stream = op.session.stream();
      const int errors_before = log_error_count();
      const size_t held_before = stream != nullptr ? stream->held_report_count() : 0;
      dispatch_item(t);
      publish_item_counters();
      selection_done = letter == operation_restore && restore_selection_done(job, t);
      const bool whole = log_error_count() == errors_before &&
                         (stream == nullptr || stream->held_report_count() == held_before);
      if (counted_end.ends_after(t.path, selection_done, whole)) break;
      if (stop_requested()) break;
    }
    settle_verifies(&t, true);
    finishing.reset();
    publish_item_counters();
    job.items.reached = nullptr;
    if (letter == operation_restore) settle_damage_reports(op, selection_done, reached);
    if (refused_by_rights(op))
      job.failed = true;
    else if (letter != operation_import)
      name_unreached(op, reached);
    if (letter == operation_restore && !selection_done) report_unrestored(p);
    job.items.compares = nullptr;
    job.items.restore_folders = nullptr;
  }
  if (letter == operation_restore) record_restore(op);
  acl_apply_deferred();
  if (apply_folder_stamps() > 0) job.items.restore_warning_seen = true;
  if (letter != operation_import) {
    close_set(op);
  } else if (!is_tape(p)) {
    count_imported_set(op);
    if (!refused_by_rights(op)) record_backup_job(job, status.files_finished, status.bytes_finished);
  } else if (op.opened) {
    // The set the import was stopped in, or could not read on.
    count_imported_set(op);
    record_imported_set(op, before);
  }
}

}  // namespace qr::engine::operation_steps
