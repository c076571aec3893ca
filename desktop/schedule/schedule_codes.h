#pragma once
// The schedule kinds and states as the desktop program meets them. Kinds travel in three
// numberings that are never mixed, and each has its own conversion here:
//   - the tables, the queue and the logs: 1 daily, 2 hourly, 3 monthly, 4 one time, 5 weekly;
//   - a schedule request (SchUpdate's RecType): 0 one time, 1 hourly, 2 daily, 3 weekly,
//     4 monthly;
//   - a schedule's settings (SchGetSettings' iRecType): the table's code minus one.
// The Schedule Options dialog's type list has its own order (entry 0 "Select Type...", then
// one time, hourly, daily, weekly, monthly), which is the order of schedule_kind.

#include <optional>
#include <string_view>

namespace qr::desktop::schedule {

enum class schedule_kind : int { none = 0, one_time, hourly, daily, weekly, monthly };
inline constexpr int kind_count = 6;  // list entries, "Select Type..." included

// The type list's entry of a kind and back (entries outside 0 to 5 give none).
inline constexpr int list_entry(schedule_kind kind) { return static_cast<int>(kind); }
schedule_kind kind_of_list_entry(int entry);
// The type list's entry texts and the frequency pages' titles.
const char* list_text(schedule_kind kind);
const char* page_title(schedule_kind kind);

// SchUpdate's RecType of a kind; -1 for none.
int request_type(schedule_kind kind);
// The tables' code of a kind (-1 for none), and the kind of a tables' code (none for a code
// that names no kind).
int table_type(schedule_kind kind);
schedule_kind kind_of_table_type(int table_type);
// The kind of a settings record's iRecType.
schedule_kind kind_of_settings_type(int settings_type);

// The Type column's text of a tables' code: any code that names no kind shows "Monthly".
const char* table_type_text(int table_type);
// The tables' code of a Type text; any other text is taken as monthly (3).
int table_type_of_text(std::string_view text);

// Schedule and run states (the queue's iStatus and iLastStatus, a log row's result).
namespace status {
inline constexpr int aborted = 1;
inline constexpr int complete = 2;
inline constexpr int completed_with_errors = 3;
inline constexpr int paused = 4;
inline constexpr int missed = 5;
inline constexpr int queued = 6;
inline constexpr int released = 7;
inline constexpr int running = 8;
inline constexpr int waiting = 9;
}  // namespace status

// The text of a state: " " (one blank) for a code outside 1 to 9.
const char* status_text(int code);
// The image of a state in the status image list: the code itself, or -1 (no image) for a code
// outside 1 to 9. Image 0 is the plain row image of the name column.
int status_image(int code);
inline constexpr int row_image = 0;
inline constexpr int status_image_count = 10;

}  // namespace qr::desktop::schedule
