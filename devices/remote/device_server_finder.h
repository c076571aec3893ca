#pragma once
// The device-server finder: listens on the answer port of the multicast group while the job
// probes for device servers, and keeps the addresses of those that answered.
//
// Answers come from anyone on the network, so each is written to the job log with its
// address, only answers from directly connected networks are taken, and once the list is full
// further servers are left out rather than pushing others off it.

#include <string>

#include "devices/remote/multicast.h"
#include "foundation/semaphore.h"
#include "foundation/wstring_array.h"

namespace qr::dev {

inline constexpr int finder_list_size = 24;
inline constexpr char finder_answer_port[] = "12320";
inline constexpr char probe_text[] = "Knock, knock.";
inline constexpr int probe_port_count = 16;

class device_server_finder : public multicast_listener {
 public:
  device_server_finder();
  ~device_server_finder() override;

  int on_message(const std::string& sender, const std::string& message) override;

  // Empties the list (under the lock).
  void clear();
  // The addresses found, one a line.
  unistr joined();

 private:
  wstring_array servers_{finder_list_size};
  semaphore lock_{1, 1};
};

// The process-wide finder.
void start_device_server_finder();
void stop_device_server_finder();
// Empties the list and sends the probe; -1 when no finder is listening.
int probe_device_servers();
// The addresses found so far, one a line; empty without a finder.
unistr list_device_servers();

}  // namespace qr::dev
