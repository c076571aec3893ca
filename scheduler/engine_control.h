#pragma once
// What the scheduler needs of the engine's control object: starting a job as a given user and
// asking whether a job runs. The service's control object offers these in-process (the D-Bus
// form of the same calls stands on them); the caller's identity is passed explicitly, since
// the scheduler acts for each schedule's owner, never for whoever called the service last.

#include <atomic>
#include <functional>
#include <string>

#include "platform/security/identity.h"
#include "scheduler/planner_api.h"
#include "control/control_records.h"

namespace qr::planner {

// Plain callables rather than a class with virtual functions: the object lives in the
// service while the scheduler's library calls it, and a table of functions needs no type
// information shared across that boundary.
struct engine_control {
  // Starts the job `order` describes, run as `owner`. 0 when the job started (the engine
  // writes the job key into order.cjobid); any other value is a refusal (a job runs already,
  // the engine is not ready, the identity was refused).
  std::function<int(const sec::identity& owner, _QR_JOBINFO& order)> JobStart;
  // Fills JobInProgress (and what else the engine reports). 0; another value when the
  // engine cannot answer.
  std::function<int(_QR_STATUS& status)> GetStatus;
  // Says why a schedule's run was refused before it started (the service writes it to the
  // system's journal). May be empty.
  std::function<void(const std::string& error)> ReportError;
};

// The control object the scheduler's threads call; set by the service before it starts the
// scheduler. Null: nothing is started and due schedules stay queued.
QR_PLANNER_API extern std::atomic<engine_control*> m_pEngine;

}  // namespace qr::planner
