#pragma once
// Finding remote SCSI servers: the client sends its reply group's address as text to the
// servers' multicast group and collects the replies "name, port, address". The connection
// later goes to the address a reply came from, not to the address written in it, and only
// replies from directly connected networks are taken.

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/remote/netvals.h"

namespace qr::dev::rscsi {

inline constexpr int max_discovered = 256;
inline constexpr int max_fields = 250;
inline constexpr size_t max_server_name = 255;

struct discovered_server {
  std::string name;
  in_addr address{};        // where the reply came from
  uint16_t port = 0;
  in_addr reply_address{};  // as the reply wrote it; kept, not used
};

// Splits at commas: blanks before a field and double quotes dropped, trailing blanks cut, at
// most max_fields fields.
std::vector<std::string> split_fields(const std::string& text);

// The servers that answered; none when a socket could not be set up.
std::vector<discovered_server> remote_scsi_discover(const netvals& settings);

}  // namespace qr::dev::rscsi
