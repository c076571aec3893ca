#pragma once
// The member harness's hand at the devices (harness.sh says what it does): root's, as the
// devices are, which a member's test asks through the pipe tape-hand and hears "done" from
// through tape-hand.done.

#include <cstdlib>
#include <fstream>
#include <string>

namespace qr::gui_test {

// Asks the hand for `request` and waits until it is done.
inline bool ask_member_hand(const std::string& request) {
  const std::string state = std::getenv("QR_HARNESS_STATE");
  std::ofstream(state + "/tape-hand") << request << "\n" << std::flush;
  std::ifstream done(state + "/tape-hand.done");
  std::string answer;
  return std::getline(done, answer) && answer == "done";
}

}  // namespace qr::gui_test
