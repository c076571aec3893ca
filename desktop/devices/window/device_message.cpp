/*
 * Shows the message boxes, or hands their text to a hook when one is set and returns its answer
 * without opening a window.
 */
#include "desktop/devices/window/device_message.h"

#include <wx/msgdlg.h>

#include "desktop/app/desktop_texts.h"
#include "desktop/app/window/message.h"

namespace qr::desktop::devices {
namespace {

message_hook& hook() {
  static message_hook h;
  return h;
}

}  // namespace

void set_message_hook(message_hook h) { hook() = std::move(h); }

int tell(wxWindow* parent, const std::string& text, long style) {
  if (hook()) return hook()(text, style);
  return show_text(parent, text, style);
}

bool ask_retry(wxWindow* parent, const std::string& text) {
  if (hook()) return hook()(text, retry_style) == wxID_RETRY;
  // A Yes/No box with new labels, so Retry comes back as wxID_YES here, whereas a hook has to
  // answer wxID_RETRY.
  wxMessageDialog box(parent, wxString::FromUTF8(text), wxString::FromUTF8(app_title),
                      wxYES_NO | wxICON_WARNING);
  box.SetYesNoLabels("&Retry", "&Cancel");
  return box.ShowModal() == wxID_YES;
}

}  // namespace qr::desktop::devices
