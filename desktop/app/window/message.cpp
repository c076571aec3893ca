/*
 * Looks up texts by id, converts them from UTF-8 and opens the shared boxes; show_message ends in
 * show_text, while the retry box is opened directly.
 */
#include "desktop/app/window/message.h"

#include "desktop/app/desktop_texts.h"
#include "desktop/controls/message_dialog.h"

namespace qr::desktop {

int show_text(wxWindow* parent, const std::string& text, long style) {
  return show_message_box(parent, wxString::FromUTF8(app_title), wxString::FromUTF8(text), style);
}

int show_retry_message(wxWindow* parent, int text_id, long icon) {
  return show_retry_box(parent, wxString::FromUTF8(app_title),
                        wxString::FromUTF8(string_text(text_id)), icon);
}

int show_message(wxWindow* parent, int text_id, long style, const std::string& detail) {
  std::string text = string_text(text_id);
  // An empty detail adds nothing, so the text gets no trailing blank lines.
  if (!detail.empty()) text += "\n\n" + detail;
  return show_text(parent, text, style);
}

}  // namespace qr::desktop
