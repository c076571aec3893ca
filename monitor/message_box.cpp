#include "monitor/message_box.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <vector>

#include "monitor/monitor_texts.h"

namespace qr::monitor {
namespace {

const char* label_of(prompt_answer a) {
  switch (a) {
    case answer_ok: return "&OK";
    case answer_cancel: return "&Cancel";
    case answer_abort: return "&Abort";
    case answer_retry: return "&Retry";
    case answer_ignore: return "&Ignore";
    case answer_yes: return "&Yes";
    case answer_no: return "&No";
    default: return "";
  }
}

// Button ids of our own, so that the dialog's built-in OK and Cancel handling stays out.
int id_of(prompt_answer a) { return wxID_HIGHEST + 100 + a; }

}  // namespace

message_box::message_box(const std::string& text, button_set buttons, bool foreground)
    : wxDialog(nullptr, wxID_ANY, wxString::FromUTF8(app_title), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxCLOSE_BOX | (foreground ? wxSTAY_ON_TOP : 0)),
      buttons_(buttons) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(text)), 0, wxALL, 12);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // The desktop's order (GTK's): the safe answer first, the one the prompt asks for last, as
  // in "Cancel OK" and "No Yes".
  const std::vector<prompt_answer> answers = buttons_of(buttons);
  for (auto at = answers.rbegin(); at != answers.rend(); ++at) {
    const prompt_answer a = *at;
    auto* b = new wxButton(this, id_of(a), label_of(a));
    row->Add(b, 0, wxALL, 4);
    b->Bind(wxEVT_BUTTON, [this, a](wxCommandEvent&) { finish(a); });
    // Return still answers the set's first button, as before the order changed.
    if (a == answers.front()) {
      b->SetDefault();
      b->SetFocus();
    }
  }
  column->Add(row, 0, wxALIGN_CENTER | wxBOTTOM, 8);
  SetSizerAndFit(column);
  SetEscapeId(wxID_NONE);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { finish(closed_answer(buttons_)); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE)
      finish(closed_answer(buttons_));
    else
      e.Skip();
  });
  Centre();
}

void message_box::finish(prompt_answer answer) {
  if (done_) return;
  done_ = true;
  if (IsModal()) {
    EndModal(answer);
    return;
  }
  Hide();
  if (answered_) answered_(answer);
  Destroy();
}

void message_box::show(const std::string& text, button_set buttons, bool foreground,
                       on_answer answered) {
  auto* box = new message_box(text, buttons, foreground);
  box->answered_ = std::move(answered);
  box->Show();
  if (foreground) box->Raise();
}

prompt_answer message_box::ask(const std::string& text, button_set buttons, bool foreground) {
  message_box box(text, buttons, foreground);
  const int answer = box.ShowModal();
  return static_cast<prompt_answer>(answer);
}

}  // namespace qr::monitor
