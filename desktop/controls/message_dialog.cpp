/*
 * Builds a message box and turns every way of leaving it into one message_answer. The constructor
 * orders the buttons, wraps the text to the room the screen allows, and wires the buttons, Escape
 * and the window's close to finish. From there a modal box ends its loop with the answer's wx id,
 * while a modeless one hides, calls its function and destroys itself. The two functions at the end
 * wrap the modal way for callers that think in wx flags and ids.
 */
#include "desktop/controls/message_dialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>

#include "desktop/controls/text_wrap.h"

namespace qr::desktop {
namespace {

// Room for a text to wrap: long lines break, as the toolkit's boxes break them.
constexpr int text_width = 420;
// The least room a text gets, however narrow the screen.
constexpr int least_text_width = 120;

// Button ids of our own, so that the dialog's built-in OK and Cancel handling stays out of
// the answer.
int button_id(message_answer a) { return wxID_HIGHEST + 200 + int(a); }

// The mask drops the other style flags. An icon not listed gives an empty id, for which the
// constructor makes no picture.
wxArtID art_of(long icon) {
  switch (icon & wxICON_MASK) {
    case wxICON_QUESTION: return wxART_QUESTION;
    case wxICON_WARNING: return wxART_WARNING;
    case wxICON_ERROR: return wxART_ERROR;
    case wxICON_INFORMATION: return wxART_INFORMATION;
    default: return {};
  }
}

}  // namespace

message_dialog::message_dialog(wxWindow* parent, const wxString& caption, const wxString& text,
                               const answer_set& answers, message_answer default_answer,
                               long icon, bool foreground)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | (foreground ? wxSTAY_ON_TOP : 0)),
      row_(button_row(answers)),
      closed_(closed_answer(answers)) {
  const int edge = FromDIP(12);
  text_ = new wxStaticText(this, wxID_ANY, wxString());
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  // The width taken by everything but the text: the two outer edges, and below also the picture
  // and its gap.
  int beside_text = 2 * edge;
  if (const wxArtID art = art_of(icon); !art.empty()) {
    auto* picture = new wxStaticBitmap(this, wxID_ANY,
                                       wxArtProvider::GetBitmapBundle(art, wxART_MESSAGE_BOX));
    top->Add(picture, 0, wxRIGHT, edge);
    beside_text += picture->GetBestSize().GetWidth() + edge;
  }
  // The text's lines fit the box, and the box the screen: a long path is broken too, which
  // the toolkit's wrapping would leave whole, as wide as it is.
  const int screen = wxDisplay(parent ? parent : static_cast<wxWindow*>(this))
                         .GetClientArea()
                         .GetWidth();
  // At 96 dpi without a picture, a screen 1920 wide leaves 1872 and the text gets 420; one 300
  // wide gives 300 - 24 - 24 = 252; one 150 wide would give 102, so the floor of 120 holds.
  const int room = std::max(FromDIP(least_text_width),
                            std::min(FromDIP(text_width), screen - beside_text - FromDIP(24)));
  message_ = text;
  // SetLabelText shows an '&' in the text as it is, where SetLabel would take it for a mnemonic.
  text_->SetLabelText(wrap_text(text.ToStdWstring(), room, [this](std::wstring_view line) {
    return text_->GetTextExtent(wxString(line.data(), line.size())).GetWidth();
  }));
  top->Add(text_, 1, wxALIGN_CENTER_VERTICAL);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  wxButton* chosen = nullptr;
  for (message_answer a : row_) {
    auto* b = new wxButton(this, button_id(a), answer_label(a));
    buttons->Add(b, 0, wxLEFT, FromDIP(6));
    b->Bind(wxEVT_BUTTON, [this, a](wxCommandEvent&) { finish(a); });
    // Kept in the same order as row_, since button() finds a button by its answer's index there.
    buttons_.push_back(b);
    if (a == default_answer) chosen = b;
  }
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(top, 1, wxEXPAND | wxALL, edge);
  column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, edge);
  SetSizerAndFit(column);
  // A default answer the box does not have falls back to the rightmost button, the one that goes
  // on.
  if (chosen == nullptr && !buttons_.empty()) chosen = static_cast<wxButton*>(buttons_.back());
  if (chosen) {
    chosen->SetDefault();
    chosen->SetFocus();
  }
  // Turns off the dialog's own Escape handling; the key hook below answers with closed_ instead.
  SetEscapeId(wxID_NONE);
  // The event is not skipped, so the dialog's own close handling does not run beside finish.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { finish(closed_); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE)
      finish(closed_);
    else
      e.Skip();
  });
  // Centring needs the final size, so it follows SetSizerAndFit.
  if (parent)
    CentreOnParent();
  else
    Centre();
}

wxString message_dialog::text() const { return message_; }

// Null when the box has no such button.
wxWindow* message_dialog::button(message_answer answer) const {
  const auto at = std::find(row_.begin(), row_.end(), answer);
  return at == row_.end() ? nullptr : buttons_[size_t(at - row_.begin())];
}

// The box must be made with new, as finish destroys it after the answer. The function is stored
// before the box appears, so no answer can come too early for it.
void message_dialog::show_modeless(std::function<void(message_answer)> answered) {
  answered_ = std::move(answered);
  Show();
  Raise();
}

void message_dialog::finish(message_answer answer) {
  // Only the first answer counts: a close arriving while the function runs is ignored. The flag is
  // not reset, so a box serves for one showing.
  if (done_) return;
  done_ = true;
  // A modal box is left to its owner to delete; the helpers below keep theirs on the stack.
  if (IsModal()) {
    EndModal(id_of(answer));
    return;
  }
  // Hidden first, so the box is out of the way if the function opens another window.
  Hide();
  if (answered_) answered_(answer);
  Destroy();
}

int message_dialog::id_of(message_answer answer) {
  switch (answer) {
    case message_answer::ok: return wxID_OK;
    case message_answer::cancel: return wxID_CANCEL;
    case message_answer::yes: return wxID_YES;
    case message_answer::no: return wxID_NO;
    case message_answer::retry: return wxID_RETRY;
    case message_answer::abort: return wxID_ABORT;
    case message_answer::ignore: return wxID_IGNORE;
  }
  return wxID_CANCEL;
}

// The reverse of id_of; an id that belongs to no answer reads as Cancel.
message_answer message_dialog::answer_of(int id) {
  for (message_answer a : {message_answer::ok, message_answer::cancel, message_answer::yes,
                           message_answer::no, message_answer::retry, message_answer::abort,
                           message_answer::ignore})
    if (id_of(a) == id) return a;
  return message_answer::cancel;
}

int show_message_box(wxWindow* parent, const wxString& caption, const wxString& text,
                     long style) {
  answer_set answers;
  message_answer chosen = message_answer::ok;
  if (style & wxYES_NO) {
    answers = {message_answer::yes, message_answer::no};
    chosen = (style & wxNO_DEFAULT) ? message_answer::no : message_answer::yes;
  } else {
    answers = {message_answer::ok};
  }
  // The order of adding does not matter, as the box sorts its row: wxYES_NO | wxCANCEL |
  // wxCANCEL_DEFAULT shows No, Cancel, Yes with Cancel as the default.
  if (style & wxCANCEL) {
    answers.push_back(message_answer::cancel);
    if (style & wxCANCEL_DEFAULT) chosen = message_answer::cancel;
  }
  // No icon named: the toolkit's own choice, a question for Yes and No, else information.
  long icon = style & wxICON_MASK;
  if (icon == 0) icon = (style & wxYES_NO) ? wxICON_QUESTION : wxICON_INFORMATION;
  // Tested last, so that wxICON_NONE overrides the icon chosen above.
  if (style & wxICON_NONE) icon = 0;
  message_dialog box(parent, caption, text, answers, chosen, icon);
  const int answer = box.ShowModal();
  if (answer == wxID_OK || answer == wxID_YES || answer == wxID_NO || answer == wxID_CANCEL)
    return answer;
  // Anything else (a test's stand-in that closed it): the box's safe answer.
  return message_dialog::id_of(closed_answer(answers));
}

int show_retry_box(wxWindow* parent, const wxString& caption, const wxString& text, long icon) {
  message_dialog box(parent, caption, text, {message_answer::retry, message_answer::cancel},
                     message_answer::retry, icon);
  // Any return code other than Retry counts as Cancel, so a caller's retry loop goes on only when
  // asked to.
  return box.ShowModal() == wxID_RETRY ? wxID_RETRY : wxID_CANCEL;
}

}  // namespace qr::desktop
