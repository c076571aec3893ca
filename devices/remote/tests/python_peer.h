#pragma once
// The remote tests' peers: Python scripts kept in the folder QR_REMOTE_PEERS names.

#include <string>
#include <vector>

#include "foundation/tests/python_peer.h"

namespace qr::dev::testing {

class python_peer : public qr::testing::python_peer {
 public:
  python_peer(const std::string& script, const std::vector<std::string>& args)
      : qr::testing::python_peer(std::string(QR_REMOTE_PEERS) + "/" + script, args) {}
};

}  // namespace qr::dev::testing
