#pragma once
// The one message box of the desktop program, the tray and tapeconf: the caption, an icon
// beside the text, and the buttons of message_buttons.h in a row at the right, each of its
// natural size. Return answers the default button; Escape and the window's close answer the
// safe one (closed_answer). Shown modally, its return code is the answer's wx id (wxID_OK,
// wxID_CANCEL, wxID_YES, wxID_NO, wxID_RETRY, wxID_ABORT, wxID_IGNORE); shown modelessly, the
// answer goes to a function and the box then goes.

#include <functional>

#include <wx/dialog.h>
#include <wx/string.h>

#include "desktop/controls/message_buttons.h"

class wxStaticText;

namespace qr::desktop {

class message_dialog : public wxDialog {
 public:
  // `icon`: wxICON_INFORMATION, wxICON_QUESTION, wxICON_WARNING, wxICON_ERROR or 0.
  message_dialog(wxWindow* parent, const wxString& caption, const wxString& text,
                 const answer_set& answers, message_answer default_answer, long icon,
                 bool foreground = false);

  // The text as given (the box shows it broken into lines).
  wxString text() const;
  // The buttons from left to right, as shown.
  const answer_set& row() const { return row_; }
  wxWindow* button(message_answer answer) const;

  // Shows the box without blocking; `answered` runs once with the button pressed.
  void show_modeless(std::function<void(message_answer)> answered);

  static int id_of(message_answer answer);
  static message_answer answer_of(int id);

 private:
  void finish(message_answer answer);

  wxStaticText* text_;
  wxString message_;  // the text as given; text_ shows it in lines
  answer_set row_;
  std::vector<wxWindow*> buttons_;
  message_answer closed_;
  std::function<void(message_answer)> answered_;
  bool done_ = false;
};

// A box by wx style flags (wxOK, wxYES_NO, wxCANCEL, wxNO_DEFAULT, wxCANCEL_DEFAULT and an
// icon flag): wxID_OK, wxID_YES, wxID_NO or wxID_CANCEL; closed without a button it answers
// Cancel where it has one, else No.
int show_message_box(wxWindow* parent, const wxString& caption, const wxString& text,
                     long style);
// Retry and Cancel, Retry the default: wxID_RETRY or wxID_CANCEL.
int show_retry_box(wxWindow* parent, const wxString& caption, const wxString& text, long icon);

}  // namespace qr::desktop
