#pragma once
// The message boxes of the device view, its dialogs and the Media View dialog: the options
// sheet's boxes (option_message.h), with the caption of every box of the program and the hook
// through which a window test answers them and reads what they said.

#include <string>

#include <wx/window.h>

#include "desktop/options/window/option_message.h"

namespace qr::desktop::devices {

// wxID_OK, wxID_YES, wxID_NO or wxID_CANCEL.
inline int tell(wxWindow* parent, const std::string& text, long style = wxOK | wxICON_WARNING) {
  return options::show_message(parent, text, style);
}
// Retry and Cancel: true for Retry.
using options::ask_retry;
using options::set_message_hook;

}  // namespace qr::desktop::devices
