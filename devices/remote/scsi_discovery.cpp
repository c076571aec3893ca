/*
 * Asks for SCSI servers by UDP multicast and gathers the answers in a table keyed by sender
 * address. One socket sends the probe; a second, non-blocking and joined to the client group,
 * takes the replies. After a probe, replies are read until none arrives within the wait time, and
 * then the next probe goes out. split_fields cuts a reply into its fields, and take_reply makes a
 * table entry of them.
 */
#include "devices/remote/scsi_discovery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "devices/host_address.h"
#include "devices/remote/multicast.h"
#include "foundation/debug_channel.h"

namespace qr::dev::rscsi {
namespace {

constexpr unsigned char discovery_ttl = 10;

// Owns one socket, so the early returns of remote_scsi_discover close it too. A copy would close
// the same descriptor twice, hence none is allowed.
class socket_hold {
 public:
  explicit socket_hold(int fd) : fd_(fd) {}
  ~socket_hold() {
    if (fd_ >= 0) close(fd_);
  }
  socket_hold(const socket_hold&) = delete;
  socket_hold& operator=(const socket_hold&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in ipv4(in_addr address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = address;
  a.sin_port = htons(port);
  return a;
}

// Takes one reply into the table; a second reply from the same address takes the place of
// the first.
void take_reply(const char* text, const in_addr& from, std::vector<discovered_server>& found) {
  const std::vector<std::string> fields = split_fields(text);
  // Name, port and address are all needed; a shorter reply is dropped whole.
  if (fields.size() < 3) return;
  discovered_server s;
  s.name = fields[0].substr(0, max_server_name);
  s.port = uint16_t(std::atoi(fields[1].c_str()));
  inet_pton(AF_INET, fields[2].c_str(), &s.reply_address);
  s.address = from;
  const auto same = std::find_if(found.begin(), found.end(), [&](const discovered_server& d) {
    return d.address.s_addr == from.s_addr;
  });
  // A full table still updates addresses it knows; only new ones are turned away.
  if (same != found.end()) {
    *same = s;
  } else if (found.size() < size_t(max_discovered)) {
    found.push_back(s);
  }
}

}  // namespace

// The text "SRV A" , 5000 with its quotes gives the fields SRV A and 5000. Empty text gives one
// empty field, not none.
std::vector<std::string> split_fields(const std::string& text) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (fields.size() < size_t(max_fields)) {
    const size_t comma = text.find(',', at);
    std::string field = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    field.erase(std::remove(field.begin(), field.end(), '"'), field.end());
    const size_t first = field.find_first_not_of(' ');
    field = first == std::string::npos ? "" : field.substr(first);
    // In an empty field the search returns npos, and npos + 1 wraps to 0, so nothing is erased.
    field.erase(field.find_last_not_of(' ') + 1);
    fields.push_back(field);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return fields;
}

std::vector<discovered_server> remote_scsi_discover(const netvals& settings) {
  std::vector<discovered_server> found;
  in_addr any{htonl(INADDR_ANY)}, server_group{}, client_group{};
  if (inet_pton(AF_INET, settings.server_group.c_str(), &server_group) != 1 ||
      inet_pton(AF_INET, settings.client_group.c_str(), &client_group) != 1) {
    return found;
  }
  const socket_hold sender(socket(AF_INET, SOCK_DGRAM, 0));
  const socket_hold receiver(socket(AF_INET, SOCK_DGRAM, 0));
  const sockaddr_in sender_at = ipv4(any, 0), receiver_at = ipv4(any, settings.client_port);
  const int on = 1;
  ip_mreq join{client_group, any};
  // Address reuse is set before the receiver's bind because it has no effect on a bind already
  // made.
  if (sender.fd() < 0 || receiver.fd() < 0 ||
      bind(sender.fd(), reinterpret_cast<const sockaddr*>(&sender_at), sizeof sender_at) != 0 ||
      setsockopt(sender.fd(), IPPROTO_IP, IP_MULTICAST_TTL, &discovery_ttl, sizeof discovery_ttl) != 0 ||
      setsockopt(receiver.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(receiver.fd(), reinterpret_cast<const sockaddr*>(&receiver_at), sizeof receiver_at) != 0 ||
      fcntl(receiver.fd(), F_SETFL, fcntl(receiver.fd(), F_GETFL) | O_NONBLOCK) != 0 ||
      setsockopt(receiver.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
    return found;
  }
  const std::string probe = settings.client_group;
  const sockaddr_in to = ipv4(server_group, settings.server_port);
  const std::vector<ipv4_network> networks = connected_networks();
  for (int poll_round = 0; poll_round < settings.polls; ++poll_round) {
    // The size includes the NUL. A failed send ends the polling but keeps the servers found so
    // far.
    if (sendto(sender.fd(), probe.c_str(), probe.size() + 1, 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
      break;
    }
    for (;;) {
      // One byte more than recvfrom may fill, so the text ends in a NUL even after a full 256-byte
      // datagram.
      char datagram[256 + 1] = {};
      sockaddr_in from{};
      socklen_t from_size = sizeof from;
      const ssize_t n = recvfrom(receiver.fd(), datagram, 256, 0,
                                 reinterpret_cast<sockaddr*>(&from), &from_size);
      if (n >= 0) {
        const bool near = on_connected_network(from.sin_addr, networks);
        dbg_printf("Discovery reply from %s%s", dotted(from.sin_addr).c_str(),
                   near ? "" : " ignored: not on a connected network");
        if (near) take_reply(datagram, from.sin_addr, found);
        continue;
      }
      // Leaves only the reading loop, so the next probe is still sent.
      if (errno != EAGAIN && errno != EWOULDBLOCK) break;
      pollfd p{receiver.fd(), POLLIN, 0};
      // The wait starts afresh after a datagram. With no replies at all, 3 polls of 2 seconds take
      // about 6 seconds.
      if (poll(&p, 1, settings.wait_seconds * 1000) <= 0) break;
    }
  }
  dbg_printf("Servers found: %d", int(found.size()));
  for (const discovered_server& s : found) {
    dbg_printf("Name: %s  Addr: %s  Port: %d", s.name.c_str(), dotted(s.address).c_str(),
               int(s.port));
  }
  return found;
}

}  // namespace qr::dev::rscsi
