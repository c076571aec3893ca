#pragma once
// The catalogue of this process: the four table objects every operation works on, created
// empty when the library is loaded. The library's exported functions hold `mutex` for the
// whole of each call, so that calls from several threads of a process (the desktop program's
// interface and totals threads, the engine's job thread and the system-state plug-in) never
// use a table handle at the same time, and act as the service meanwhile (catalogue_lock.h);
// the functions inside the library never take it.

#include "catalog/catalogue_lock.h"
#include "catalog/file_index_tables.h"
#include "catalog/hold_watch.h"
#include "catalog/job_tables.h"
#include "catalog/media_tables.h"
#include "catalog/schedule_copy_tables.h"
#include "catalog/set_browser.h"

namespace qr::catalog {

struct catalog_state {
  catalog_state();

  catalogue_lock mutex;
  JobTables jobs;
  MediaTables media;
  FileIndexTables index;
  ScheduleCopyTables schedules;
  // The desktop program's listings of a set's file index.
  set_browser browse;
  // Ends the engine's recording hold when items stop coming; armed by the recording calls.
  hold_watch recording_watch;
};

catalog_state& state();

}  // namespace qr::catalog
