#pragma once
// The message boxes of the device view, its dialogs and the Media View dialog
// (desktop/app/window/message.h), with a hook through which a window test answers them and
// reads what they said.

#include <wx/window.h>

#include <functional>
#include <string>

namespace qr::desktop::devices {

// wxID_OK, wxID_YES, wxID_NO or wxID_CANCEL, as show_text answers.
int tell(wxWindow* parent, const std::string& text, long style = wxOK | wxICON_WARNING);
// A box with Retry and Cancel (the hook sees retry_style): true for Retry.
inline constexpr long retry_style = 0x40000000L;
bool ask_retry(wxWindow* parent, const std::string& text);

// While set, every box goes to the hook instead, which answers for it.
using message_hook = std::function<int(const std::string& text, long style)>;
void set_message_hook(message_hook hook);

}  // namespace qr::desktop::devices
