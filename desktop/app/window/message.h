#pragma once
// The desktop program's message boxes: every box shows a text of the string table by its id
// (desktop_texts.h), with the application title as caption, and the buttons and icon of
// `style` (wxOK, wxYES_NO, wxCANCEL, wxICON_*). `detail`, when given, follows the text on a
// line of its own (the bus's error of a failed connection, for example).
//
// The answer is wxID_OK, wxID_YES, wxID_NO or wxID_CANCEL. A box closed without a button
// answers Cancel where it has one, else No: never Yes.

#include <string>

#include <wx/window.h>

namespace qr::desktop {

int show_message(wxWindow* parent, int text_id, long style = wxOK | wxICON_INFORMATION,
                 const std::string& detail = {});
// A box with Retry and Cancel: wxID_RETRY or wxID_CANCEL (also when closed without a button).
int show_retry_message(wxWindow* parent, int text_id, long icon = wxICON_ERROR);
// The same for a text that is not in the string table.
int show_text(wxWindow* parent, const std::string& text, long style = wxOK | wxICON_INFORMATION);

}  // namespace qr::desktop
