#pragma once
// The settings of remote SCSI discovery, from "netvals.ini" in the running program's folder:
//
//   [server]              [client]
//   address = 234.5.6.7   address = 234.5.6.8
//   udp port = 1234       udp port = 1235
//                         polls = 1
//                         wait seconds = 2
//
// A file that cannot be read gives every default, a missing key its default; so does anything
// but a regular file reached with no link at any step of its path (it is never waited on). Keys and values
// are trimmed of blanks (and keys of '='), so "udp port= 99" and "udp port = 99" read alike.

#include <cstdint>
#include <string>

namespace qr::dev::rscsi {

inline constexpr char netvals_file[] = "netvals.ini";

struct netvals {
  std::string server_group = "234.5.6.7";
  uint16_t server_port = 1234;
  std::string client_group = "234.5.6.8";
  uint16_t client_port = 1235;
  int polls = 1;
  int wait_seconds = 2;
};

// A name containing ':' or '/' is a path as it stands; any other is taken in the folder of
// the running program.
netvals load_netvals(const std::string& name = netvals_file);

}  // namespace qr::dev::rscsi
