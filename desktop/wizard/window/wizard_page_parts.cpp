/*
 * Looks up a wizard text by its id and shows it in a message box.
 */
#include "desktop/wizard/window/wizard_page_parts.h"

#include "desktop/app/window/message.h"
#include "desktop/wizard/wizard_messages.h"

namespace qr::desktop {

int show_wizard_message(wxWindow* parent, int id, long style) {
  return show_text(parent, wizard_message_text(id), style);
}

}  // namespace qr::desktop
