#pragma once
// The message boxes of the options sheet and its dialogs, by text and style (wxOK, wxYES_NO,
// wxOK | wxCANCEL, with an icon flag), and the one Retry/Cancel box. Closing a box without a
// button answers Cancel, else No. Tests replace the boxes with a recorder through the hook.

#include <functional>
#include <string>

class wxWindow;

namespace qr::desktop::options {

// Shows the box modally and returns wxID_OK, wxID_CANCEL, wxID_YES or wxID_NO.
int show_message(wxWindow* parent, const std::string& text, long style);
// A box with Retry and Cancel (the hook sees the style retry_style): true for Retry.
inline constexpr long retry_style = 0x40000000L;
bool ask_retry(wxWindow* parent, int id);
bool ask_retry(wxWindow* parent, const std::string& text);
// Shows the text of a message id (option_texts.h).
int show_message(wxWindow* parent, int id, long style);

// While set, every box goes to the hook instead, which answers for it.
using message_hook = std::function<int(const std::string& text, long style)>;
void set_message_hook(message_hook hook);

}  // namespace qr::desktop::options
