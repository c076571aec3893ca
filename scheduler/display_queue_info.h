#pragma once
// DisplayQueueInfo: the record the service passes by reference to the listing functions, in
// the layout the service copies field by field into its schedule queue record: 316 bytes,
// 4-byte alignment, texts NUL-terminated.

#include <cstddef>
#include <cstdint>

namespace qr::planner {

struct DisplayQueueInfo {
  char name[243];           // schedule name (out; in for the log listing modes 2 and 3)
  char lastRun[17];         // schedule time text of the last run, empty when none (out)
  char nextRun[17];         // schedule time text of the next run, empty when none (out)
  int32_t status;           // STATUS (out)
  char recId[9];            // REC_ID (out)
  int32_t changeInd;        // the schedule change indicator (out)
  int32_t checkForChanges;  // in: nonzero asks only for the change indicator
  int32_t lastStatus;       // LST_STATUS (out)
  int32_t recType;          // REC_TYPE (out; in for the log listing modes 2 and 3)
  int32_t mode;             // log listing mode 1, 2 or 3
};

static_assert(sizeof(DisplayQueueInfo) == 316);
static_assert(offsetof(DisplayQueueInfo, lastRun) == 243);
static_assert(offsetof(DisplayQueueInfo, nextRun) == 260);
static_assert(offsetof(DisplayQueueInfo, status) == 280);
static_assert(offsetof(DisplayQueueInfo, recId) == 284);
static_assert(offsetof(DisplayQueueInfo, changeInd) == 296);
static_assert(offsetof(DisplayQueueInfo, checkForChanges) == 300);
static_assert(offsetof(DisplayQueueInfo, lastStatus) == 304);
static_assert(offsetof(DisplayQueueInfo, recType) == 308);
static_assert(offsetof(DisplayQueueInfo, mode) == 312);

}  // namespace qr::planner
