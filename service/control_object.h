#pragma once
// The control object: every call of the control interface, from any client, lands here with
// the caller's identity, which each method checks against what it touches. Each client
// connection has its state (the home folder it named, its listing cursors), released when
// the connection leaves the bus. It also offers the scheduler the in-process form of the
// calls it makes, for a schedule's owner.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/ipc/bus_server.h"
#include "scheduler/engine_control.h"
#include "service/hresult.h"

namespace qr::host {

class control_object {
 public:
  // `quit` ends the service (an administrator's Close).
  explicit control_object(std::function<void()> quit) : quit_(std::move(quit)) {}

  ipc::bus_reply call(const ipc::bus_call& call);
  void client_gone(const std::string& sender);

  // The scheduler's calls: a job started for a schedule's owner, and the engine's status.
  int JobStart(const sec::identity& owner, _QR_JOBINFO& order);
  int GetStatus(_QR_STATUS& status);
  // The same, as the scheduler takes them.
  planner::engine_control scheduler_calls();

  // The connection whose sink receives prompts for a user's jobs; empty when none.
  std::string prompt_sink_of(uint32_t uid);
  // Where prompts go out: the bus the object is served on.
  void use_bus(ipc::bus_server* bus) { bus_ = bus; }
  // Asks the sink of the user `uid` (the job's owner, never anyone else) with CommandMsg and
  // gives its answer; 2 (cancel) when the user has no sink or it gives no answer.
  int32_t prompt(uint32_t uid, int32_t message, const std::string& text, const std::string& text2,
                 const std::string& text3);

 private:
  struct client_state {
    uint32_t context = 0;  // the client's listing cursors in the scheduler
    std::string home;      // the homeDir it named (its own; the engine keeps the service's)
    std::string sink_path; // its sink object, when it advised one
  };

  ipc::bus_reply open(const ipc::bus_call& call);
  ipc::bus_reply close(const ipc::bus_call& call);
  ipc::bus_reply get_status(const ipc::bus_call& call);
  ipc::bus_reply advise(const ipc::bus_call& call);
  ipc::bus_reply unadvise(const ipc::bus_call& call);
  client_state& client(const std::string& sender);

  std::function<void()> quit_;
  ipc::bus_server* bus_ = nullptr;
  std::mutex lock_;
  std::map<std::string, client_state> clients_;
  std::map<uint32_t, std::string> sinks_;  // user -> the connection holding its prompt sink
  uint32_t next_context_ = 1;
};

// The answer of a failed call.
ipc::bus_reply failure(hresult result, const std::string& what);

}  // namespace qr::host
