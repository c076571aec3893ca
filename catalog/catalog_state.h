#pragma once
// The catalogue of this process: the four table objects every operation works on, created
// empty when the library is loaded. The library's exported functions hold `mutex` for the
// whole of each call, so that calls from several threads of a process (the desktop program's
// interface and totals threads, the engine's job thread and the system-state plug-in) never
// use a table handle at the same time, and act as the service meanwhile (catalogue_lock.h);
// the functions inside the library never take it.
//
// The service makes the changes other programs hand it on a second catalogue of its own
// (request_state()), with handles, cursors and listings apart from the engine's, as the
// desktop program's process had them apart: the two share the tables as two processes do.

#include <functional>
#include <mutex>
#include <string_view>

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
  // Which sets a change of this catalogue may remove or alter: every set when unset. The
  // service's requests set it to their caller's while they run (ApplyCatalogChange).
  std::function<bool(std::string_view key)> may_change_set;
  bool may_change(std::string_view key) const { return !may_change_set || may_change_set(key); }
};

catalog_state& state();
// The service's catalogue for the changes other programs hand it.
catalog_state& request_state();

}  // namespace qr::catalog
