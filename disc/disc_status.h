#pragma once
// The disc status record: the text and codes of the last notices of a disc operation. The
// service copies it out whole for the tray program's progress display, so its layout is fixed.

#include <cstddef>
#include <cstdint>

namespace qr::disc {

// LastWriteStatus values.
enum last_write_status : int32_t {
  last_write_none = 0,
  last_write_cancelled = 3,
  last_write_complete = 4,
  last_write_failed = 5,
};

struct _QRCD_STATUS {
  char status[100];
  int32_t trackStatus;
  int32_t writeStatus;
  int32_t cacheStatus;
  int32_t LastWriteStatus;
  int32_t percentComplete;
};

static_assert(sizeof(_QRCD_STATUS) == 120);
static_assert(offsetof(_QRCD_STATUS, trackStatus) == 100);
static_assert(offsetof(_QRCD_STATUS, percentComplete) == 116);

}  // namespace qr::disc
