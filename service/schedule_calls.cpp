/*
 * Passes a client's schedule record to the planner function for its kind, either to add a schedule
 * or to modify one. Both paths check RecType first, then copy the record's texts into terminated
 * strings, then switch on the kind. An empty optional means the kind was not accepted and the
 * planner was not called; otherwise the value is the planner's own return code.
 */
#include "service/schedule_calls.h"

#include <string>

#include "scheduler/qrplanner.h"
#include "scheduler/schedule_kinds.h"
#include "service/record_args.h"

namespace qr::host {
namespace {

using planner::request_kind;

// The range is checked before the cast, so a client's number outside 0 to 4 never becomes a
// request_kind.
std::optional<request_kind> kind_of(int32_t rec_type) {
  if (rec_type < 0 || rec_type > 4) return std::nullopt;
  return static_cast<request_kind>(rec_type);
}

// The record's texts, each cut at its field's end.
struct schedule_texts {
  // Holds copies, so the c_str() pointers taken from it last as long as the object does.
  explicit schedule_texts(const _QR_SCH_REC& rec)
      : name(field_text(rec.SchName)), script(field_text(rec.scriptpath)),
        id(field_text(rec.RecID)) {}
  std::string name, script, id;
};

}  // namespace

std::optional<int> add_schedule(_QR_SCH_REC& rec) {
  const auto kind = kind_of(rec.RecType);
  if (!kind) return std::nullopt;
  const schedule_texts t(rec);
  // The planner writes a new key back when the given one is taken: room for 9 characters.
  char id[sizeof rec.RecID] = {};
  // copy() writes no terminator: the zeroed array and the byte held back supply it.
  t.id.copy(id, sizeof id - 1);
  const char* name = t.name.c_str();
  const char* script = t.script.c_str();
  const int64_t start = rec.StartDate;
  const int* day = rec.DayofWeek;
  int rc = 0;
  switch (*kind) {
    case request_kind::one_time:
      rc = planner::AddOneTimeRecord(name, start, id, script, rec.bOverwrite, 1,
                                     rec.iQuorvigilInd);
      break;
    case request_kind::hourly:
      rc = planner::AddHourlyRecord(name, start, id, rec.TimeBetweenBackups, script,
                                    rec.bOverwrite, rec.iQuorvigilInd);
      break;
    case request_kind::daily:
      rc = planner::AddDailyRecord(name, start, id, rec.TimeBetweenBackups, script,
                                   rec.bOverwrite, rec.iQuorvigilInd);
      break;
    case request_kind::weekly:
      rc = planner::AddWeeklyRecord(name, start, id, rec.TimeBetweenBackups, script,
                                    rec.bOverwrite, day[0], day[1], day[2], day[3], day[4],
                                    day[5], day[6], rec.iQuorvigilInd);
      break;
    case request_kind::monthly:
      rc = planner::AddMonthlyRecord(name, start, id, rec.DayOfMonth, rec.TimeBetweenBackups,
                                     script, rec.bOverwrite, rec.iQuorvigilInd);
      break;
  }
  // Done for every kind and whatever rc says, so the caller's record ends up with the key the
  // planner left in id.
  std::memcpy(rec.RecID, id, sizeof rec.RecID);
  return rc;
}

// Unlike adding, this leaves the record untouched: the id only selects the schedule, and
// iQuorvigilInd is not passed on.
std::optional<int> modify_schedule(const _QR_SCH_REC& rec) {
  const auto kind = kind_of(rec.RecType);
  if (!kind) return std::nullopt;
  const schedule_texts t(rec);
  const char* id = t.id.c_str();
  const char* name = t.name.c_str();
  const char* script = t.script.c_str();
  const int64_t start = rec.StartDate;
  const int* day = rec.DayofWeek;
  switch (*kind) {
    case request_kind::one_time:
      // The modify functions take id before name, the add functions name first; both are plain
      // character pointers here, so the compiler would not notice a swap.
      return planner::ModifyOneTimeRecord(id, name, start, script, rec.bOverwrite);
    case request_kind::hourly:
      return planner::ModifyHourlyRecord(id, name, start, rec.TimeBetweenBackups, script,
                                         rec.bOverwrite);
    case request_kind::daily:
      return planner::ModifyDailyRecord(id, name, start, rec.TimeBetweenBackups, script,
                                        rec.bOverwrite);
    case request_kind::weekly:
      return planner::ModifyWeeklyRecord(id, name, start, rec.TimeBetweenBackups, script,
                                         rec.bOverwrite, day[0], day[1], day[2], day[3], day[4],
                                         day[5], day[6]);
    case request_kind::monthly:
      return planner::ModifyMonthlyRecord(id, name, start, rec.DayOfMonth,
                                          rec.TimeBetweenBackups, script, rec.bOverwrite);
  }
  // Reached only if a kind matches no case; the answer is then the same as for a refused RecType.
  return std::nullopt;
}

}  // namespace qr::host
