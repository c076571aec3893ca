/*
 * Converts schedule kinds between their numberings and texts through the single table `kinds`.
 * Lookups that start from a kind index the table, while those that start from a table code or a
 * type text search it and skip the row of none. Run states have their own text array, guarded by
 * known_status.
 */
#include "desktop/schedule/schedule_codes.h"

namespace qr::desktop::schedule {
namespace {

struct kind_row {
  schedule_kind kind;
  int request;
  int table;
  const char* list;
  const char* title;
  const char* type;
};

// The rows must stand in the order of schedule_kind, because row_of uses the kind's number as the
// index; a row out of place would give one kind another's codes and texts.
constexpr kind_row kinds[] = {
    {schedule_kind::none, -1, -1, "Select Type...", "Choose a Schedule Frequency", ""},
    {schedule_kind::one_time, 0, 4, "One Time", "One Time Settings", "One Time"},
    {schedule_kind::hourly, 1, 2, "Hourly", "Hourly Settings", "Hourly"},
    {schedule_kind::daily, 2, 1, "Daily", "Daily Settings", "Daily"},
    {schedule_kind::weekly, 3, 5, "Weekly", "Weekly Settings", "Weekly"},
    {schedule_kind::monthly, 4, 3, "Monthly", "Monthly Settings", "Monthly"},
};

const kind_row& row_of(schedule_kind kind) {
  const int i = static_cast<int>(kind);
  return kinds[i >= 0 && i < kind_count ? i : 0];
}

constexpr const char* status_texts[] = {"Aborted", "Complete", "Completed with errors",
                                        "Paused",  "Missed",   "Queued",
                                        "Released", "Running", "Waiting"};

bool known_status(int code) { return code >= status::aborted && code <= status::waiting; }

}  // namespace

schedule_kind kind_of_list_entry(int entry) {
  return entry > 0 && entry < kind_count ? static_cast<schedule_kind>(entry) : schedule_kind::none;
}

const char* list_text(schedule_kind kind) { return row_of(kind).list; }
const char* page_title(schedule_kind kind) { return row_of(kind).title; }
int request_type(schedule_kind kind) { return row_of(kind).request; }
int table_type(schedule_kind kind) { return row_of(kind).table; }

schedule_kind kind_of_table_type(int table_type) {
  for (const kind_row& row : kinds)
    if (row.kind != schedule_kind::none && row.table == table_type) return row.kind;
  return schedule_kind::none;
}

schedule_kind kind_of_settings_type(int settings_type) {
  // A settings type of 4 becomes table code 5, which is weekly; 0 becomes 1, which is daily.
  return kind_of_table_type(settings_type + 1);
}

const char* table_type_text(int table_type) {
  const schedule_kind kind = kind_of_table_type(table_type);
  return row_of(kind == schedule_kind::none ? schedule_kind::monthly : kind).type;
}

int table_type_of_text(std::string_view text) {
  // The match is exact, case included: "Weekly" gives 5, but "weekly" matches no row and gives
  // monthly's 3.
  for (const kind_row& row : kinds)
    if (row.kind != schedule_kind::none && text == row.type) return row.table;
  return table_type(schedule_kind::monthly);
}

const char* status_text(int code) { return known_status(code) ? status_texts[code - 1] : " "; }
int status_image(int code) { return known_status(code) ? code : -1; }

}  // namespace qr::desktop::schedule
