/*
 * Sends text as UDP datagrams to a range of ports on a multicast group, and receives such
 * datagrams in a loop that hands each text to a subclass. A listener is set up by configure; run
 * then opens the socket, receives until told to end, and closes it, while signal may come from
 * another thread. The lock guards the stop flag and the opening and closing of the socket, so a
 * stop that arrives before the socket exists still prevents the run from listening.
 */
#include "devices/remote/multicast.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "devices/host_address.h"
#include "devices/socket_library.h"

namespace qr::dev {
namespace {

// Datagrams stay on the directly connected networks.
constexpr unsigned char multicast_ttl = 1;

// The first caller runs the initializer of the local static and concurrent callers wait for it, so
// wsa_acquire runs once however many sends there are.
void take_socket_library() {
  // The module's own reference, taken once for the process.
  static const bool taken = [] {
    wsa_acquire();
    return true;
  }();
  (void)taken;
}

struct endpoint {
  std::string group;
  int first_port;
  int count;
};

endpoint resolve_endpoint(const char* group, const char* first_port, int count) {
  return {group ? group : multicast_group, std::atoi(first_port ? first_port : multicast_first_port),
          std::max(count, 1)};
}

}  // namespace

int multicast_send(const char* text, const char* group, const char* first_port, int count) {
  take_socket_library();
  const endpoint to = resolve_endpoint(group, first_port, count);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  // Checked before the socket is made, so this return has nothing to close. inet_pton takes dotted
  // addresses only; a host name ends in -1.
  if (text == nullptr || inet_pton(AF_INET, to.group.c_str(), &target.sin_addr) != 1) return -1;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &multicast_ttl, sizeof multicast_ttl);
  // The NUL travels too: "Knock, knock." is 13 characters and goes out as 14 bytes.
  const size_t length = std::strlen(text) + 1;
  // First port 12320 and count 16 cover 12320 to 12335. A failure ends the loop, but the ports
  // before it have already been sent to.
  for (int i = 0; i < to.count; ++i) {
    target.sin_port = htons(uint16_t(to.first_port + i));
    if (sendto(fd, text, length, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) < 0) {
      close(fd);
      return -1;
    }
  }
  close(fd);
  return 0;
}

std::string local_address(int index) {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) == 0) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo lists an address once per type, and index would count the
    // repeats.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) == 0) {
      int i = 0;
      for (addrinfo* a = found; a != nullptr; a = a->ai_next, ++i) {
        if (i == index) {
          const std::string text = dotted(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
          freeaddrinfo(found);
          return text;
        }
      }
      freeaddrinfo(found);
    }
  }
  return "127.0.0.1";
}

std::vector<ipv4_network> connected_networks() {
  std::vector<ipv4_network> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // getifaddrs may list an interface without an address, so the null tests must come before
    // sa_family is read.
    if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || i->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    out.push_back({reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr,
                   reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr});
  }
  freeifaddrs(list);
  return out;
}

bool on_connected_network(const in_addr& address, const std::vector<ipv4_network>& networks) {
  return std::any_of(networks.begin(), networks.end(), [&](const ipv4_network& n) {
    return (address.s_addr & n.mask.s_addr) == (n.address.s_addr & n.mask.s_addr);
  });
}

multicast_listener::~multicast_listener() {
  stop();
  close_socket();
}

// Call it only while no run is active: the group and ports are written outside the lock.
void multicast_listener::configure(const char* group, const char* first_port, int count) {
  const endpoint e = resolve_endpoint(group, first_port, count);
  group_ = e.group;
  first_port_ = e.first_port;
  port_count_ = e.count;
  std::lock_guard<std::mutex> hold(lock_);
  stopping_ = false;
}

bool multicast_listener::open_socket() {
  std::lock_guard<std::mutex> hold(lock_);
  if (stopping_) return false;
  if (socket_.load() >= 0) return true;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  bool bound = false;
  // The first port that binds is kept, so the listener may sit on any port of the range.
  for (int i = 0; i < port_count_ && !bound; ++i) {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(uint16_t(first_port_ + i));
    bound = bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
  }
  // Kept as a member because close_socket must leave the group with the same values it joined
  // with.
  membership_ = {};
  inet_pton(AF_INET, group_.c_str(), &membership_.imr_multiaddr);
  inet_pton(AF_INET, local_address(0).c_str(), &membership_.imr_interface);
  bool joined = bound && setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership_,
                                    sizeof membership_) == 0;
  if (bound && !joined) {
    // The host name's address is on no interface here: let the routing table pick one.
    membership_.imr_interface.s_addr = htonl(INADDR_ANY);
    joined = setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership_, sizeof membership_) == 0;
  }
  if (!joined) {
    close(fd);
    return false;
  }
  // Stored only once bound and joined, so signal and close_socket see either a working socket or
  // -1.
  socket_.store(fd);
  return true;
}

void multicast_listener::close_socket() {
  std::lock_guard<std::mutex> hold(lock_);
  // The exchange makes a second call harmless: run closes at its end and the destructor calls this
  // again.
  const int fd = socket_.exchange(-1);
  if (fd < 0) return;
  setsockopt(fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &membership_, sizeof membership_);
  close(fd);
}

int multicast_listener::run() {
  if (!open_socket()) return 0;
  const int fd = socket_.load();
  for (;;) {
    // recvfrom cuts a longer datagram to this size, and a full buffer without a NUL gives 255
    // characters.
    char buffer[multicast_datagram];
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                               &from_size);
    {
      // A receive ended by shutdown can return 0, just as an empty datagram does, so the flag has
      // to be asked as well.
      std::lock_guard<std::mutex> hold(lock_);
      if (n < 0 || stopping_) break;
    }
    const std::string sender = dotted(from.sin_addr) + ":" + std::to_string(ntohs(from.sin_port));
    // Text up to its NUL, and never past what arrived.
    const std::string message(buffer, strnlen(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1)));
    if (message == multicast_stop_text) break;
    if (on_message(sender, message) == -1) break;
  }
  close_socket();
  return 0;
}

// The flag is set before the shutdown, so the receive it wakes finds it set. Holding the lock
// keeps close_socket from closing the descriptor between the load and the shutdown.
int multicast_listener::signal(int) {
  std::lock_guard<std::mutex> hold(lock_);
  stopping_ = true;
  const int fd = socket_.load();
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  return 0;
}

}  // namespace qr::dev
