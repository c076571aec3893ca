/*
 * Keeps each thread's apartment kind and entry count in step: the first entry sets the kind, the
 * last exit clears it, and a surplus exit does nothing.
 */
#include "platform/winbackup/com_apartment.h"

namespace qr::winbackup {
namespace {

thread_local apartment entered = apartment::none;
thread_local int depth = 0;

}  // namespace

int32_t com_initialize(apartment kind) {
  if (entered != apartment::none && entered != kind) return com_changed_mode;
  entered = kind;
  return depth++ == 0 ? com_ok : com_already;
}

void com_uninitialize() {
  if (depth > 0 && --depth == 0) entered = apartment::none;
}

apartment current_apartment() { return entered; }

}  // namespace qr::winbackup
