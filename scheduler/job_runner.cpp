#include "scheduler/job_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/locked_write.h"
#include "foundation/job_script_limits.h"
#include "foundation/run_copy.h"
#include "platform/sync/wait.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expression.h"
#include "scheduler/after_run.h"
#include "scheduler/job_id.h"
#include "scheduler/job_result.h"
#include "scheduler/key_use.h"
#include "scheduler/planner_clock.h"
#include "scheduler/planner_codes.h"
#include "scheduler/schedule_kinds.h"
#include "scheduler/schedule_registration.h"
#include "scheduler/schedule_status.h"
#include "scheduler/schedule_store.h"
#include "scheduler/schedule_time.h"
#include "scheduler/timer_pass.h"

namespace qr::planner {
namespace {

constexpr char schedule_activity[] = "schedule";

// The row chosen for the next run and what the run needs of it.
struct run_choice {
  std::string rec_id;       // the schedule row's key
  std::string run_job_id;   // the job key of this run
  std::string script_path;  // SCRIPT_PTH, a Windows path
  table_kind kind = table_kind::one_time;
  bool overwrite = false;
};

template <size_t N>
void put_text(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

int write_columns(catalog::catalog_table& t, const std::vector<std::pair<int, std::string>>& texts) {
  return catalog::under_lock(t, [&] {
    return catalog::change_row(t, [&](catalog::catalog_table& row) {
      for (const auto& [column, value] : texts)
        if (row.set_text(column, value) != xbase::code::success) return code::failed;
      return code::success;
    });
  });
}

// Queues what is due and picks the next run: a run-now request first, then the queued rows
// by their next run. Prepares the run's job key. False when nothing is queued.
bool choose_next_run(run_choice& choice) {
  queue_due_schedules();
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  catalog::catalog_table& t = store.schedule();
  if (!t.is_open()) return false;
  std::vector<uint32_t> rows;
  if (select_rows(t, ".NOT.DELETED().AND.(RUNNOW_IND = 1.OR.RUNNOW_IND = 2)", {}, {}, rows) !=
          code::done &&
      select_rows(t, ".NOT.DELETED().AND.(STATUS = 6.OR.STATUS = 10)", "ASCEND(NXT_RUN)", {},
                  rows) != code::done)
    return false;
  if (t.data().go(rows.front()) != xbase::code::success) return false;
  choice.rec_id = t.trimmed(sched::rec_id);
  choice.script_path = t.trimmed(sched::script_pth);
  choice.kind = stored_kind(t.integer(sched::rec_type)).value_or(table_kind::one_time);
  choice.overwrite = t.integer(sched::ovrwrt_ind) != 0;
  if (t.integer(sched::runnow_ind) == 0) {
    choice.run_job_id = choice.rec_id;
    return true;
  }
  // A run now runs under a key of its own; the row keeps its scheduled run and key, and
  // the start time goes where the after-run update looks for it.
  const bool missed_once = choice.kind == table_kind::one_time &&
                           t.integer(sched::lst_status) == status_value(schedule_status::missed);
  choice.run_job_id = MakeJobId(now(), job_key_taken).key;
  // Looking for the key's use searched the table and left another row current.
  if (t.data().go(rows.front()) != xbase::code::success) return false;
  write_columns(t, {{missed_once ? sched::nxt_run : sched::save_runtm,
                     FormatScheduleTime(now())}});
  return true;
}

// Copies the schedule's script to the run's run copy (foundation/run_copy.h: the service's
// own, where only root makes names, so that no user can take the name first and keep the run
// from starting) and finds the identity to run it as: the user who registered the schedule,
// by the record only root writes. The script is the one
// registered only while its owner, kind and number of names are as they were then: whoever
// may replace it (by a hard link to a file of another's that they may write, say) cannot give
// the run another file's content under the registering user's name, nor take a user of their
// choosing. It is read with no link at any step of its path and never blocks. "" when the copy
// is made, else why not (nothing is left behind).
std::string copy_schedule_script(const run_choice& choice, sec::identity& owner) {
  const std::optional<schedule_registration> registered = find_registration(choice.rec_id);
  if (!registered)
    return "no record says who registered the schedule; save it again to register it";
  // The table names the script, but members may write the table.
  if (registered->script_path != choice.script_path)
    return "the schedule table names another script than " + registered->script_path +
           ", which was registered";
  script_facts found;
  std::string refusal;
  const int in = open_schedule_script(choice.script_path, found, refusal);
  if (in < 0) return refusal;
  if (!found.same_file_as(registered->script)) {
    ::close(in);
    return "it is no longer the file that was registered (owner uid " +
           std::to_string(found.owner) + ", " + std::to_string(found.links) +
           " name(s); registered: owner uid " + std::to_string(registered->script.owner) + ", " +
           std::to_string(registered->script.links) +
           " name(s)); register the schedule again with a script of your own";
  }
  if (found.others_write) {
    ::close(in);
    return "others than its owner may write it, so what it runs is not its owner's alone";
  }
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    ::close(in);
    return "it cannot be examined";
  }
  if (uint64_t(st.st_size) > job_script_limits.bytes) {
    ::close(in);
    return "it is larger than " + std::to_string(job_script_limits.bytes >> 20) +
           " MiB, which no job script is";
  }
  if (sec::identity_of_user(registered->user, owner) != sec::result::ok) {
    ::close(in);
    return "the user who registered it (uid " + std::to_string(registered->user) +
           ") is not a known user";
  }
  // A script that grows while it is copied is cut off at the limit, and refused.
  const run_copy_made made = make_run_copy(choice.run_job_id, in, job_script_limits.bytes);
  ::close(in);
  switch (made) {
    case run_copy_made::made:
      return "";
    case run_copy_made::too_large:
      return "it is larger than " + std::to_string(job_script_limits.bytes >> 20) +
             " MiB, which no job script is";
    case run_copy_made::unreadable:
      return "it cannot be read";
    case run_copy_made::not_made:
      break;
  }
  return "its run copy cannot be made where the service keeps it";
}

void set_status(const std::string& rec_id, schedule_status status) {
  int value = status_value(status);
  set_schedule_status(rec_id, value);
}

// Stores the run's result and moves the schedule on (with its log row and a restart of the
// timer).
void finish_run(const run_choice& choice, schedule_status result, const std::string& job_id) {
  set_status(choice.rec_id, result);
  update_after_run(choice.kind, choice.rec_id.c_str(), job_id.c_str(), 1, 0);
}

// The row goes back to the queue as it was (a run-now request stays one).
void requeue(const run_choice& choice) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  catalog::catalog_table& t = store.schedule();
  std::vector<uint32_t> rows;
  if (select_rows(t, key_filter(choice.rec_id), {}, {}, rows) != code::done ||
      t.data().go(rows.front()) != xbase::code::success)
    return;
  catalog::under_lock(t, [&] {
    return catalog::change_row(t, [](catalog::catalog_table& row) {
      return row.set_integer(sched::status, status_value(schedule_status::queued)) ==
                     xbase::code::success
             ? code::success
             : code::failed;
    });
  });
}

bool job_in_progress(const runner_context& context) {
  _QR_STATUS status{};
  return context.engine->GetStatus && context.engine->GetStatus(status) == 0 &&
         status.JobInProgress != 0;
}

// Waits until the engine runs no job. Each job's end sets `ended`, but another waiter may
// take that, so the engine is asked again every recheck_ms. False when stopping.
bool wait_for_engine_free(const runner_context& context, sync::event* ended) {
  while (job_in_progress(context)) {
    sync::waitable* list[] = {context.stop, ended};
    const size_t count = ended != nullptr && ended->valid() ? 2 : 1;
    if (sync::wait_any(std::span(list, count), context.recheck_ms) == sync::wait_object_0)
      return false;
  }
  return true;
}

enum class run_end { done, refused, stopping };

run_end run_one(const runner_context& context, const run_choice& choice) {
  sec::identity owner;
  if (const std::string refusal = copy_schedule_script(choice, owner); !refusal.empty()) {
    if (context.engine->ReportError)
      context.engine->ReportError("The schedule " + choice.rec_id + " did not run its script " +
                                  choice.script_path + ": " + refusal +
                                  (refusal.ends_with('.') ? "" : "."));
    finish_run(choice, schedule_status::aborted, std::string(key_no_run));
    return run_end::done;
  }
  set_status(choice.rec_id, schedule_status::running);
  _QR_JOBINFO order{};
  put_text(order.activity, schedule_activity);
  put_text(order.xmlfile, run_copy_reference(choice.run_job_id));
  put_text(order.cjobid, choice.run_job_id);
  put_text(order.scriptpath, choice.script_path);
  order.showProgress = 1;
  order.bSchedOverwrite = choice.overwrite ? 1 : 0;
  if (!context.engine->JobStart || context.engine->JobStart(owner, order) != 0) {
    remove_run_copy(choice.run_job_id);
    requeue(choice);
    return run_end::refused;
  }
  // Left Running when the service ends meanwhile: the next start moves it on.
  if (!wait_for_engine_free(context, context.schedule_done)) return run_end::stopping;
  // The engine removes the copy at the job's end; one it left behind goes now.
  remove_run_copy(choice.run_job_id);
  schedule_status result = schedule_status::aborted;
  {
    const store_hold hold;
    // A job that left no row (stopped before it recorded anything) counts as aborted.
    if (lookup_job_result(choice.run_job_id, result) != code::done)
      result = schedule_status::aborted;
  }
  finish_run(choice, result, choice.run_job_id);
  return run_end::done;
}

}  // namespace

batch_end run_queued_jobs(const runner_context& context) {
  if (context.engine == nullptr) return batch_end::start_refused;
  // A row that comes back within one batch did not move on: it waits for the next batch
  // rather than running again and again.
  std::set<std::string> handled;
  for (;;) {
    if (!wait_for_engine_free(context, context.job_done)) return batch_end::stopping;
    run_choice choice;
    if (!choose_next_run(choice)) return batch_end::queue_empty;
    if (!handled.insert(choice.rec_id).second) return batch_end::start_refused;
    switch (run_one(context, choice)) {
      case run_end::refused:
        return batch_end::start_refused;
      case run_end::stopping:
        return batch_end::stopping;
      case run_end::done:
        break;
    }
  }
}

}  // namespace qr::planner
