// The one order of a message box's buttons, and what a box closed without a button answers.

#include <gtest/gtest.h>

#include "desktop/controls/message_buttons.h"

namespace qr::desktop {
namespace {

using A = message_answer;

struct box_case {
  answer_set set;       // as a caller names them
  answer_set row;       // left to right
  message_answer closed;
};

TEST(MessageButtons, TheAnswerAskedForStandsLastAndClosingTakesTheSafeOne) {
  const box_case cases[] = {
      {{A::ok}, {A::ok}, A::ok},
      {{A::ok, A::cancel}, {A::cancel, A::ok}, A::cancel},
      {{A::yes, A::no}, {A::no, A::yes}, A::no},
      {{A::yes, A::no, A::cancel}, {A::no, A::cancel, A::yes}, A::cancel},
      {{A::retry, A::cancel}, {A::cancel, A::retry}, A::cancel},
      {{A::abort, A::retry, A::ignore}, {A::abort, A::ignore, A::retry}, A::abort},
  };
  for (const box_case& c : cases) {
    EXPECT_EQ(button_row(c.set), c.row) << answer_label(c.set.front());
    EXPECT_EQ(closed_answer(c.set), c.closed) << answer_label(c.set.front());
  }
}

TEST(MessageButtons, EveryAnswerHasALabelWithAMnemonic) {
  for (A a : {A::ok, A::cancel, A::yes, A::no, A::retry, A::abort, A::ignore})
    EXPECT_EQ(answer_label(a)[0], '&');
}

}  // namespace
}  // namespace qr::desktop
