#pragma once
// The wording of every prompt the engine raises during a job, by its code: the text shown,
// the buttons offered, whether the box comes to the foreground, and the codes that show
// nothing but change what the progress window shows. No window here: the tray shows what
// describe_prompt() returns.
//
// The service's texts are placed into fixed texts, never used as a format, and each is cut
// to prompt_text_limit bytes at a character boundary (bytes that are not UTF-8 become '?'),
// so no text of the service can make a box misread its arguments or grow without bound.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/prompt_codes.h"

namespace qr::monitor {

// The answers, as the device layer takes them (message-box results), and 0 for a prompt
// that shows nothing.
using dev::prompt_answer;
using dev::answer_ok;
using dev::answer_cancel;
using dev::answer_abort;
using dev::answer_retry;
using dev::answer_ignore;
using dev::answer_yes;
using dev::answer_no;
inline constexpr int32_t answer_none = 0;

enum class button_set { ok, ok_cancel, yes_no, yes_no_cancel, retry_cancel, abort_retry_ignore };

// The buttons of a set, in the order they are shown.
std::vector<prompt_answer> buttons_of(button_set set);

// The icon a box shows beside its text, as the desktop program's boxes show theirs.
enum class box_icon { information, question, warning };
// A prompt's icon by its buttons: a question for a choice of Yes and No, a warning where
// something failed and may be tried again (Retry), else information.
box_icon icon_of(button_set set);

enum class prompt_effect {
  nothing,          // answer 0 at once
  message_box,      // show `text` with `buttons`; answer the button pressed
  open_progress,    // the job has started: answer 0 (the progress window is its own part)
  disc_mode,        // set the progress window's disc display to `disc_mode`; answer 0
};

struct prompt_view {
  prompt_effect effect = prompt_effect::nothing;
  std::string text;
  button_set buttons = button_set::ok;
  bool foreground = false;
  int disc_mode = 0;  // 0 none, 1 CD, 2 DVD, 3 status text without a bar
};

inline constexpr size_t prompt_text_limit = 259;

// The prompt for `code` with the service's texts `msg` and `msg2`; `import_shown` when the
// progress window shows an import (codes 12 and 28 then name only the file).
prompt_view describe_prompt(int32_t code, std::string_view msg, std::string_view msg2,
                            bool import_shown);

// `text` cut to at most `limit` bytes without splitting a character; ill-formed bytes become
// '?'.
std::string bounded_text(std::string_view text, size_t limit);

}  // namespace qr::monitor
