#include "desktop/options/window/option_message.h"

#include <wx/msgdlg.h>

#include "desktop/options/option_texts.h"

namespace qr::desktop::options {
namespace {

message_hook& hook() {
  static message_hook h;
  return h;
}

constexpr char caption[] = "Quorkeeper";

}  // namespace

void set_message_hook(message_hook h) { hook() = std::move(h); }

int show_message(wxWindow* parent, const std::string& text, long style) {
  if (hook()) return hook()(text, style);
  wxMessageDialog box(parent, wxString::FromUTF8(text), caption, style);
  const int answer = box.ShowModal();
  if (answer == wxID_YES || answer == wxID_OK || answer == wxID_NO) return answer;
  return (style & wxCANCEL) ? wxID_CANCEL : (style & wxYES_NO) ? wxID_NO : wxID_OK;
}

bool ask_retry(wxWindow* parent, int id) { return ask_retry(parent, message_text(id)); }

bool ask_retry(wxWindow* parent, const std::string& text) {
  if (hook()) return hook()(text, retry_style) == wxID_YES;
  // wxMessageDialog has no Retry button: Retry and Cancel stand on its Yes and No.
  wxMessageDialog box(parent, wxString::FromUTF8(text), caption, wxYES_NO | wxICON_WARNING);
  box.SetYesNoLabels("&Retry", "&Cancel");
  return box.ShowModal() == wxID_YES;
}

int show_message(wxWindow* parent, int id, long style) {
  return show_message(parent, message_text(id), style);
}

}  // namespace qr::desktop::options
