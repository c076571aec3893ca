#pragma once
// What the restore view asks about one catalogued set before it acts on it: whether a typed
// key opens an enciphered set, and where the set's log lies. No window; the view shows the
// answers.

#include <optional>
#include <string>

#include "control/control_client.h"

namespace qr::desktop {

enum class key_answer {
  matches,  // the set's key check deciphers with the key
  wrong,    // it does not: the key is refused
  unknown,  // the service could not read the set's header (a tape set, an unreachable file)
};

// Asks the service whether `typed_key` (as the user typed it; it travels as its digit code,
// as the engine takes it) opens the set at `set_path` (the set's BKPSET_PTH).
key_answer check_set_key(control::client& service, const std::string& set_path,
                         const std::string& typed_key);

// The host path of the log of the set with job key `key`: none when no live set row has the
// key, its LOG_PTH is empty or maps to no host path, or no file is there. The catalogue's
// desktop tables must be open.
std::optional<std::string> set_log_file(const std::string& key);

}  // namespace qr::desktop
