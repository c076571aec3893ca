#pragma once
// The buttons of a message box, in the one order the desktop program, the tray and tapeconf
// show them: in a row at the right, the safe answers first and the answer the box asks for
// last ("No Yes", "Cancel OK", "Abort Ignore Retry"), as the toolkit's own dialogs place them.
// A box closed without a button takes its safe answer, never Yes, Retry or Ignore.

#include <vector>

namespace qr::desktop {

enum class message_answer { ok, cancel, yes, no, retry, abort, ignore };
using answer_set = std::vector<message_answer>;

// The buttons of `set` from left to right.
answer_set button_row(answer_set set);
// What closing the box answers: Cancel where it has one, else Abort, else No; a box with
// neither (OK alone) answers its first button.
message_answer closed_answer(const answer_set& set);
// The button's label, its mnemonic marked with '&'.
const char* answer_label(message_answer answer);

}  // namespace qr::desktop
