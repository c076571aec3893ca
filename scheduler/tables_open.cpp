// Opening and closing the schedule tables.

#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_store.h"

namespace qr::planner {

// A null folder reaches the store as an empty string. The hold spans the whole call, so a thread
// that takes it too cannot meet half-opened tables.
int OpenSchTable(const char* dbDir) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  return store.open(dbDir != nullptr ? dbDir : "", true);
}

// Differs from OpenSchTable only in the flag passed to the store.
int OpenSchTableQuorvigil(const char* dbDir) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  return store.open(dbDir != nullptr ? dbDir : "", false);
}

int CloseSchTable() {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  return store.close();
}

void ForgetCaller(caller_context caller) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  store.forget(caller);
}

}  // namespace qr::planner
