#include "desktop/controls/message_buttons.h"

#include <algorithm>

namespace qr::desktop {
namespace {

// Left to right: the answers that leave things as they are, then the ones that go on. No
// stands before Cancel, as the toolkit's "Close without Saving, Cancel, Save".
int place_of(message_answer a) {
  switch (a) {
    case message_answer::no: return 0;
    case message_answer::abort: return 1;
    case message_answer::cancel: return 2;
    case message_answer::ignore: return 3;
    case message_answer::retry: return 4;
    case message_answer::ok: return 5;
    case message_answer::yes: return 6;
  }
  return 0;
}

}  // namespace

answer_set button_row(answer_set set) {
  std::stable_sort(set.begin(), set.end(), [](message_answer a, message_answer b) {
    return place_of(a) < place_of(b);
  });
  return set;
}

message_answer closed_answer(const answer_set& set) {
  for (message_answer safe : {message_answer::cancel, message_answer::abort, message_answer::no})
    if (std::find(set.begin(), set.end(), safe) != set.end()) return safe;
  return set.empty() ? message_answer::ok : set.front();
}

const char* answer_label(message_answer answer) {
  switch (answer) {
    case message_answer::ok: return "&OK";
    case message_answer::cancel: return "&Cancel";
    case message_answer::yes: return "&Yes";
    case message_answer::no: return "&No";
    case message_answer::retry: return "&Retry";
    case message_answer::abort: return "&Abort";
    case message_answer::ignore: return "&Ignore";
  }
  return "";
}

}  // namespace qr::desktop
