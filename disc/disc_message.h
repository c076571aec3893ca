#pragma once
// A message of the disc library: what an import or a write could not do as it was asked, with
// the kind its receiver weighs it by (a job logs the kinds that lose data as errors, the others
// as warnings).

#include <cstdint>
#include <string>

namespace qr::disc {

enum class disc_message_kind : int32_t {
  left_out,   // the disc does not hold an item as it was added: left out, or zeros in its place
  changed,    // a file changed since it was added, and is written whole as it is now
  kept_less,  // an earlier session's item stays, without something it had
  refused,    // why an import or a write was refused or failed
};

struct disc_message {
  disc_message_kind kind = disc_message_kind::refused;
  std::string text;
  bool operator==(const disc_message&) const = default;
};

// Whether the message says that something added, or held before, is not on the disc as it
// was: what a job counts as an error.
inline bool loses_data(disc_message_kind kind) {
  return kind == disc_message_kind::left_out || kind == disc_message_kind::refused;
}

}  // namespace qr::disc
