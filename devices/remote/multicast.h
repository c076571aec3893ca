#pragma once
// Multicast messages on the local network: a sender, and a listener thread that hands each
// datagram to its on_message. The device-server finder (device_server_finder.h) is built on
// them.
//
// Datagrams go out with a time-to-live of 1, so they never leave the directly connected
// networks. The listener binds its port on any address (a socket bound to a unicast address
// gets no group traffic on Linux) and joins the group on the interface of this computer's own
// address; a receive it is blocked in is ended with shutdown, so that stopping it never closes
// a socket number another thread is still using.

#include <netinet/in.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "devices/worker_thread.h"

namespace qr::dev {

inline constexpr char multicast_group[] = "234.3.2.1";
inline constexpr char multicast_first_port[] = "12300";
inline constexpr int multicast_datagram = 256;
inline constexpr char multicast_stop_text[] = "server://STOP!";

// Sends text and its NUL to group:port for each of count ports from first_port upward (null
// group or port: the defaults above; a count below 1 is 1). 0, or -1 on any failure.
int multicast_send(const char* text, const char* group, const char* first_port, int count);

// The address at `index` of this computer's host name, dotted; "127.0.0.1" when the name
// gives no address.
std::string local_address(int index);

// An IPv4 network of one of this computer's interfaces.
struct ipv4_network {
  in_addr address;
  in_addr mask;
};
std::vector<ipv4_network> connected_networks();
// True when the address lies in one of the networks.
bool on_connected_network(const in_addr& address, const std::vector<ipv4_network>& networks);

class multicast_listener : public worker_thread {
 public:
  multicast_listener() = default;
  ~multicast_listener() override;

  // Same defaults and rules as multicast_send; made ready to run again after a stop.
  void configure(const char* group, const char* first_port, int count);

  int run() override;
  // Any code: ends a waiting receive; 0.
  int signal(int code) override;
  // Each datagram but the stop text, with its sender as "address:port"; -1 stops listening.
  virtual int on_message(const std::string& sender, const std::string& message) = 0;

 private:
  bool open_socket();
  void close_socket();

  std::string group_ = multicast_group;
  int first_port_ = 12300;
  int port_count_ = 1;
  std::mutex lock_;
  bool stopping_ = false;
  std::atomic<int> socket_{-1};
  ip_mreq membership_{};
};

}  // namespace qr::dev
