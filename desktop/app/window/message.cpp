#include "desktop/app/window/message.h"

#include <wx/msgdlg.h>

#include "desktop/app/desktop_texts.h"

namespace qr::desktop {

int show_text(wxWindow* parent, const std::string& text, long style) {
  wxMessageDialog box(parent, wxString::FromUTF8(text), wxString::FromUTF8(app_title), style);
  const int answer = box.ShowModal();
  // A Yes/No box closed by its window's close button: No, never Yes.
  if (answer == wxID_CANCEL && (style & wxYES_NO) && !(style & wxCANCEL)) return wxID_NO;
  return answer;
}

int show_retry_message(wxWindow* parent, int text_id, long icon) {
  wxMessageDialog box(parent, wxString::FromUTF8(string_text(text_id)),
                      wxString::FromUTF8(app_title), wxYES_NO | icon);
  box.SetYesNoLabels("&Retry", "&Cancel");
  return box.ShowModal() == wxID_YES ? wxID_RETRY : wxID_CANCEL;
}

int show_message(wxWindow* parent, int text_id, long style, const std::string& detail) {
  std::string text = string_text(text_id);
  if (!detail.empty()) text += "\n\n" + detail;
  return show_text(parent, text, style);
}

}  // namespace qr::desktop
