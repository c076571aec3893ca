/*
 * Puts the tray's prompts into the shared message dialog and brings the answer back. Both ways of
 * showing a box build it through make_box, which turns the button set into the dialog's own
 * answers. The modeless way hands the result to a callback, the modal way returns it, and both
 * translate it back first.
 */
#include "monitor/message_box.h"

#include "desktop/controls/message_dialog.h"
#include "monitor/monitor_texts.h"

namespace qr::monitor::message_box {
namespace {

using desktop::message_answer;

// The default takes in answer_ok along with any value not listed.
message_answer shared_answer(prompt_answer a) {
  switch (a) {
    case answer_cancel: return message_answer::cancel;
    case answer_abort: return message_answer::abort;
    case answer_retry: return message_answer::retry;
    case answer_ignore: return message_answer::ignore;
    case answer_yes: return message_answer::yes;
    case answer_no: return message_answer::no;
    default: return message_answer::ok;
  }
}

// The reverse of shared_answer. With no default, a compiler that checks enum switches can point
// out an answer added later.
prompt_answer prompt_answer_of(message_answer a) {
  switch (a) {
    case message_answer::cancel: return answer_cancel;
    case message_answer::abort: return answer_abort;
    case message_answer::retry: return answer_retry;
    case message_answer::ignore: return answer_ignore;
    case message_answer::yes: return answer_yes;
    case message_answer::no: return answer_no;
    case message_answer::ok: break;
  }
  return answer_ok;
}

long wx_icon(box_icon icon) {
  switch (icon) {
    case box_icon::question: return wxICON_QUESTION;
    case box_icon::warning: return wxICON_WARNING;
    case box_icon::information: break;
  }
  return wxICON_INFORMATION;
}

desktop::message_dialog* make_box(const std::string& text, button_set buttons, bool foreground,
                                  std::optional<box_icon> icon) {
  desktop::answer_set answers;
  // The order of buttons_of is kept, because the first answer is also passed on its own below;
  // front() needs the set to have at least one button.
  for (prompt_answer a : buttons_of(buttons)) answers.push_back(shared_answer(a));
  return new desktop::message_dialog(nullptr, wxString::FromUTF8(app_title),
                                     wxString::FromUTF8(text), answers, answers.front(),
                                     wx_icon(icon.value_or(icon_of(buttons))), foreground);
}

}  // namespace

wxWindow* show(const std::string& text, button_set buttons, bool foreground,
               on_answer answered, std::optional<box_icon> icon) {
  desktop::message_dialog* box = make_box(text, buttons, foreground, icon);
  // The callback is moved into the lambda because show returns before the answer comes. An empty
  // callback is allowed and skipped.
  box->show_modeless([answered = std::move(answered)](message_answer a) {
    if (answered) answered(prompt_answer_of(a));
  });
  return box;
}

prompt_answer ask(const std::string& text, button_set buttons, bool foreground,
                  std::optional<box_icon> icon) {
  desktop::message_dialog* box = make_box(text, buttons, foreground, icon);
  // The result is copied out before Destroy, after which the box must not be touched.
  const int answer = box->ShowModal();
  box->Destroy();
  return prompt_answer_of(desktop::message_dialog::answer_of(answer));
}

}  // namespace qr::monitor::message_box
