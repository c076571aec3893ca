#include "devices/host_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>

namespace qr {
namespace {

bool look_up(const char* name, in_addr& address) {
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
  address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

}  // namespace

bool resolve_ipv4(const std::string& host, in_addr& address) {
  if (host.empty() || host == "*") {
    address.s_addr = htonl(INADDR_ANY);
    return true;
  }
  if (inet_pton(AF_INET, host.c_str(), &address) == 1) return true;
  if (host == "localhost") {
    char own[256] = {};
    if (gethostname(own, sizeof own - 1) == 0 && look_up(own, address)) return true;
  }
  return look_up(host.c_str(), address);
}

std::string dotted(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace qr
