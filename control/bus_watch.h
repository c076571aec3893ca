#pragma once
// Runs a client's connection inside an event loop that knows nothing of the bus (the wx event
// loop of a desktop program): a thread of its own waits on the connection's descriptor, never
// touching the connection, and when there is something to do hands a dispatch to the loop's
// thread through `post` (a wx program passes a function that calls wxTheApp->CallAfter). The
// dispatch runs the sink's prompts there, and the watch then waits again.
//
// Create, use and destroy the watch on the connection's thread; it takes over the client's
// on_call_done hook. In a wx program:
//   control::bus_watch watch(connection, [](std::function<void()> task) {
//     wxTheApp->CallAfter(std::move(task));
//   });

#include <functional>
#include <memory>

#include "control/control_client.h"

namespace qr::control {

class bus_watch {
 public:
  using poster = std::function<void(std::function<void()>)>;

  bus_watch(client& connection, poster post);
  ~bus_watch();
  bus_watch(const bus_watch&) = delete;
  bus_watch& operator=(const bus_watch&) = delete;

 private:
  struct shared;
  void arm();
  // Hands a dispatch of the connection to the loop (from either thread).
  void post_dispatch();

  client& connection_;
  poster post_;
  std::shared_ptr<shared> shared_;
};

}  // namespace qr::control
