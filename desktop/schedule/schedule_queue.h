#pragma once
// The schedule view without its window: the queue as the service lists it, the texts and
// images of its cells, the sort state of its header, which commands a selection offers, and
// the commands themselves, sent by the keys of the schedules they act on.
//
// Rows are named by their keys only at the moment a command runs: the view reloads every
// five seconds, and a row index remembered across a reload may name another schedule.

#include <string>
#include <vector>

#include "desktop/schedule/schedule_service.h"

namespace qr::desktop::schedule {

struct queue_row {
  std::string name;
  std::string last_run;  // stored stamps, "YYYYMMDDhh:mm:00", or empty
  std::string next_run;
  std::string key;  // REC_ID
  int status = 0;
  int last_status = 0;
  int table_type = 0;
};

// Reads the whole queue in the service's current order. False (rows as far as read) when a
// call failed.
bool read_queue(schedule_service& service, std::vector<queue_row>& rows);
// Asks the service, without moving its cursor, whether the queue changed since the scheduler
// started. A failed call answers false.
bool queue_changed(schedule_service& service);

// The columns of the queue list.
inline constexpr int column_count = 6;
struct column_head {
  const char* text;
  int width;
};
// The run columns are wide enough for a date and a 12-hour time.
inline constexpr column_head columns[column_count] = {
    {"Backup Job Name", 220}, {"Type", 100},     {"Last Run", 160},
    {"Last Run Status", 170}, {"Next Run", 160}, {"Current Status", 150}};
std::string cell_text(const queue_row& row, int column);
// The status image of a cell (columns 3 and 5), row_image for column 0, -1 for none.
int cell_image(const queue_row& row, int column);

// The header's sort: a click on the sorted column turns its direction, a click on another
// column sorts it ascending. Add or Edit ending with Save resets it (no arrow).
struct sort_state {
  int column = -1;
  int direction = -1;  // 1 ascending, 0 descending, -1 none
  void click(int clicked);
  void reset() { column = direction = -1; }
};
// Sends the order to the service (action 4). Whether the service took it.
bool send_sort(schedule_service& service, const sort_state& sort);

// The commands of the view, as flags.
enum command : unsigned {
  run_now = 1u << 0,
  add = 1u << 1,
  edit = 1u << 2,
  pause = 1u << 3,
  release = 1u << 4,
  remove = 1u << 5,
  logs = 1u << 6,
  refresh = 1u << 7,
};
// The context menu's commands for the statuses of the selected rows (none: the menu of the
// list's empty space).
unsigned menu_commands(const std::vector<int>& selected_statuses);
// The Edit and Delete buttons for the statuses of the selected rows: Edit for one waiting
// schedule, Delete for any selection without a running one.
unsigned button_commands(const std::vector<int>& selected_statuses);

// The commands by key. Each answers "" when the service carried out every request, else the
// message for the user (what failed and why); requests after a failure are still sent.
std::string delete_schedules(schedule_service& service, const std::vector<std::string>& keys);
// Run Now (status 6), Pause (4) or Release (7).
std::string set_status(schedule_service& service, const std::vector<std::string>& keys,
                       int status);

// The request actions of the view.
inline constexpr int32_t action_delete = 2;
inline constexpr int32_t action_status = 3;
inline constexpr int32_t action_sort = 4;

// What the view's list says while no job is scheduled.
inline constexpr char no_schedules_hint[] =
    "No backup job is scheduled. Add... schedules one.";

}  // namespace qr::desktop::schedule
