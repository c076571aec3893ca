#pragma once
// The engine's start-up in the service process: a restored program database put in place,
// the work folder of a finished disaster recovery removed, the engine initialised, its
// completion events made, the schedule tables opened and the scheduler started.
//
// The engine's home is the service's own program folder, never a client's.

#include <string>
#include <thread>

#include "platform/sync/event.h"
#include "scheduler/engine_control.h"

namespace qr::host {

// Markers and folders in the home folder.
inline constexpr char pending_database_marker[] = "CtlFile";
inline constexpr char restored_database_folder[] = "Database";
inline constexpr char recovery_done_marker[] = "DrDone";
inline constexpr char database_folder[] = "Data";
// The recovery work folder on the Windows drive.
inline constexpr char recovery_work_folder[] = "DRWINNT.TMP";

// A restored program database waits in <home>/Database while <home>/CtlFile exists: the
// catalogue's and scheduler's table files (and nothing else: no link, no file of two names)
// move into <home>/Data (never through a link in its place), the marker goes, and the emptied
// folder is removed.
void restore_pending_database(const std::string& home);
// After a disaster recovery (<home>/DrDone), the recovery work folder of the Windows drive
// is removed (its tree, never following a link); the marker stays.
void finish_recovery(const std::string& home);

// Keys a system-state restore replaced take their posted content, before anything reads them,
// as the system swapped its hive files at boot; what could not be applied is reported.
void apply_registry_replacements();

// Opens (creating what is missing) the schedule tables in <home>/Data; QrPlanner's result,
// or -1 when the folder has no Windows form.
int open_schedule_tables(const std::string& home);

// The start-up, once per process; afterwards the engine answers calls and the scheduler runs
// (started on a thread of its own, which this does not wait for).
class engine_startup {
 public:
  explicit engine_startup(planner::engine_control control) : control_(std::move(control)) {}
  ~engine_startup();
  void run(const std::string& home);

 private:
  planner::engine_control control_;
  sync::event job_complete_, schedule_complete_, message_answered_;
  std::thread scheduler_start_;
};

}  // namespace qr::host
