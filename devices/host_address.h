#pragma once
// IPv4 addresses of host names, for the socket tube and the multicast messages.

#include <netinet/in.h>

#include <string>

namespace qr {

// An empty host or "*" is any address; a dotted IPv4 address is taken as it is; "localhost"
// stands for the machine's own host name (and for the loopback address when that name does
// not resolve); any other name is looked up. False when the name is unknown or has no IPv4
// address.
bool resolve_ipv4(const std::string& host, in_addr& address);

// The dotted text of an address.
std::string dotted(const in_addr& address);

}  // namespace qr
