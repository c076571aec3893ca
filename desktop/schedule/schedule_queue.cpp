/*
 * Lists the scheduled jobs through the service, turns each row into cell texts and images, works
 * out which commands a selection offers, and sends those commands. Reading pulls one row per call
 * until the service reports the end. Commands travel as one request per schedule key through a
 * shared sender, which gathers the failures into a single message. Nothing is kept here between
 * calls: rows belong to the caller, and the sort order lives in the caller's sort_state until it
 * is sent.
 */
#include "desktop/schedule/schedule_queue.h"

#include <cstring>

#include "desktop/app/time_text.h"
#include "desktop/schedule/schedule_codes.h"
#include "desktop/schedule/record_text.h"
#include "scheduler/planner_codes.h"

namespace qr::desktop::schedule {
namespace {

constexpr int32_t list_schedules = 0;

// One request per key; the message of the failures, or "".
template <class Fill>
std::string send_each(schedule_service& service, const std::vector<std::string>& keys,
                      const char* what, Fill fill) {
  // A failure adds a line and the loop goes on, so one refused key does not hold back the keys
  // after it.
  std::string failures;
  for (const std::string& key : keys) {
    _QR_SCH_REC request{};
    // The record starts zeroed and the copy leaves out its last byte, so the key stays terminated
    // even when it is too long and gets cut.
    key.copy(request.RecID, sizeof request.RecID - 1);
    fill(request);
    const control::hresult result = service.SchUpdate(request);
    // Both answers must be good: the call can arrive (s_ok) while the scheduler still refuses the
    // request in RetCode.
    if (result == control::s_ok && request.RetCode == planner::code::done) continue;
    failures += "\n" + key + ": ";
    if (result != control::s_ok)
      failures += service.last_error();
    else if (request.RetCode == planner::code::schedule_running)
      failures += "its job is running.";
    else
      failures += "the scheduler refused (code " + std::to_string(request.RetCode) + ").";
  }
  // The heading is put in front only when something failed, because callers take an empty string
  // as success.
  return failures.empty() ? failures : std::string(what) + failures;
}

}  // namespace

bool read_queue(schedule_service& service, std::vector<queue_row>& rows) {
  rows.clear();
  // A bound against a service that never ends its listing.
  for (int guard = 0; guard < 100000; ++guard) {
    // A fresh record for each call keeps the fields of the previous row out of the next request;
    // the place in the listing is kept by the service, not here.
    _QR_SCH_QUEUE q{};
    q.iAction = list_schedules;
    if (service.SchDisplayQueue(q) != control::s_ok || q.RetCode < 0) return false;
    // RetCode 1 means the record holds a row, a negative value is a failure, and anything else
    // ends the list. Three schedules therefore take four calls.
    if (q.RetCode != 1) return true;
    queue_row row;
    row.name = text_of(q.strScheduleName);
    row.last_run = text_of(q.strLastRun);
    row.next_run = text_of(q.strNextRun);
    row.key = text_of(q.strRecID);
    row.status = q.iStatus;
    row.last_status = q.iLastStatus;
    row.table_type = q.iRecType;
    rows.push_back(std::move(row));
  }
  // The bound was reached without an end, so the listing counts as failed although rows holds what
  // was read.
  return false;
}

bool queue_changed(schedule_service& service) {
  _QR_SCH_QUEUE q{};
  q.iAction = list_schedules;
  q.iCheckForChangesInd = 1;
  return service.SchDisplayQueue(q) == control::s_ok && q.iChangeInd != 0;
}

// The cases follow the order of the columns array in the header. Column 3 shows the result of the
// last run and column 5 the present state, both through the same status texts.
std::string cell_text(const queue_row& row, int column) {
  switch (column) {
    case 0: return row.name;
    case 1: return table_type_text(row.table_type);
    case 2: return FormatStampText(row.last_run);
    case 3: return status_text(row.last_status);
    case 4: return FormatStampText(row.next_run);
    case 5: return status_text(row.status);
    default: return {};
  }
}

int cell_image(const queue_row& row, int column) {
  switch (column) {
    case 0: return row_image;
    case 3: return status_image(row.last_status);
    case 5: return status_image(row.status);
    default: return -1;
  }
}

void sort_state::click(int clicked) {
  // From the reset state, clicks on 2, 2, 2, 4 give (2, ascending), (2, descending), (2,
  // ascending), (4, ascending).
  if (clicked == column && direction >= 0) {
    direction = direction == 1 ? 0 : 1;
  } else {
    column = clicked;
    direction = 1;
  }
}

bool send_sort(schedule_service& service, const sort_state& sort) {
  _QR_SCH_REC request{};
  request.action = action_sort;
  request.SortColumn = sort.column;
  request.SortAscendInd = sort.direction;
  return service.SchUpdate(request) == control::s_ok;
}

unsigned menu_commands(const std::vector<int>& statuses) {
  const unsigned always = add | logs | refresh;
  if (statuses.empty()) return always;
  // Edit, pause and release depend on the state of a single row, so a larger selection is offered
  // only run_now and remove on top of the constant three.
  if (statuses.size() > 1) {
    // Several rows: a running one among them is neither run again nor deleted under its job.
    for (int s : statuses)
      if (s == status::running) return always;
    return always | run_now | remove;
  }
  switch (statuses.front()) {
    case status::waiting: return always | run_now | edit | pause | remove;
    case status::paused: return always | run_now | release | remove;
    case status::released:
    case status::queued: return always | run_now | pause | remove;
    case status::running: return always;
    // Finished states and codes unknown to this view end here: they can be run or deleted, but
    // there is nothing to pause or release.
    default: return always | run_now | remove;
  }
}

unsigned button_commands(const std::vector<int>& statuses) {
  unsigned commands = 0;
  if (statuses.size() == 1 && statuses.front() == status::waiting) commands |= edit;
  bool running = false;
  for (int s : statuses) running = running || s == status::running;
  if (!statuses.empty() && !running) commands |= remove;
  return commands;
}

std::string delete_schedules(schedule_service& service, const std::vector<std::string>& keys) {
  return send_each(service, keys, "These schedules were not deleted:",
                   [](_QR_SCH_REC& request) { request.action = action_delete; });
}

std::string set_status(schedule_service& service, const std::vector<std::string>& keys,
                       int status) {
  return send_each(service, keys, "These schedules were not changed:",
                   [status](_QR_SCH_REC& request) {
                     // Every key gets the same status; run, pause and release differ only in this
                     // number.
                     request.action = action_status;
                     request.status = status;
                   });
}

}  // namespace qr::desktop::schedule
