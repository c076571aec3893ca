/*
 * Sends each message either to the installed hook or to a real box. The overloads that take an id
 * look up the text and call the text overloads, so the hook is tested in just two places.
 */
#include "desktop/options/window/option_message.h"

#include "desktop/controls/message_dialog.h"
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
  return show_message_box(parent, caption, wxString::FromUTF8(text), style);
}

bool ask_retry(wxWindow* parent, int id) { return ask_retry(parent, message_text(id)); }

bool ask_retry(wxWindow* parent, const std::string& text) {
  // The hook reports Retry as wxID_YES, whereas the real box reports wxID_RETRY.
  if (hook()) return hook()(text, retry_style) == wxID_YES;
  return show_retry_box(parent, caption, wxString::FromUTF8(text), wxICON_WARNING) == wxID_RETRY;
}

int show_message(wxWindow* parent, int id, long style) {
  return show_message(parent, message_text(id), style);
}

}  // namespace qr::desktop::options
