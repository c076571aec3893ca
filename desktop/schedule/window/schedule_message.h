#pragma once
// The schedule windows' message boxes (desktop/app/window/message.h), with a hook through
// which a window test answers them and reads what they said.

#include <functional>
#include <string>

#include <wx/window.h>

namespace qr::desktop::schedule {

// wxID_OK, wxID_YES, wxID_NO or wxID_CANCEL, as show_text answers.
int tell(wxWindow* parent, const std::string& text, long style = wxOK | wxICON_WARNING);

// While set, every box goes to the hook instead, which answers for it.
using message_hook = std::function<int(const std::string& text, long style)>;
void set_message_hook(message_hook hook);

}  // namespace qr::desktop::schedule
