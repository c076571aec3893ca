/*
 * Shows the greeting and carries one preference between its checkbox and the shared desktop state.
 * The box is loaded when the page is initialised and written back when the user leaves by Next or
 * Cancel; nothing is stored while it is merely clicked.
 */
#include "desktop/wizard/window/welcome_page.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include "desktop/app/desktop_texts.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/wizard/window/wizard_page_parts.h"
#include "desktop/wizard/wizard_messages.h"

namespace qr::desktop {

CBkpResPropPage::CBkpResPropPage(CBackupRestoreWizPropSheet* sheet)
    : wizard_page_window(sheet, wizard_page::welcome) {
  SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(make_heading(this, heading_id,
                           "Welcome to the " + std::string(app_title) +
                               wizard_message_text(wizard_message::wizard_suffix)),
              0, wxBOTTOM, 16);
  column->Add(new wxStaticText(this, wxID_ANY,
                               "This wizard helps you back up your files or restore them from "
                               "a backup.\n\nClick Next to continue."),
              0, wxBOTTOM, 24);
  column->AddStretchSpacer();
  always_ = new wxCheckBox(this, always_id, "&Always start in wizard mode");
  column->Add(always_);
  SetSizer(column);
}

void CBkpResPropPage::init_page() {
  // Any nonzero value ticks the box, but storing writes back only 0 or 1.
  always_->SetValue(desktop_state::get().default_options.Start_Wiz_Mode != 0);
}

// Both option sets are updated together so they cannot disagree. Only the state in memory changes
// here.
void CBkpResPropPage::store_choice() {
  desktop_state& state = desktop_state::get();
  const int value = always_->GetValue() ? 1 : 0;
  state.default_options.Start_Wiz_Mode = value;
  state.job_options.Start_Wiz_Mode = value;
}

// Has nothing to validate, so it never holds the user on the page.
bool CBkpResPropPage::next() {
  store_choice();
  return true;
}

void CBkpResPropPage::cancel() { store_choice(); }

}  // namespace qr::desktop
