/*
 * Carries the backup options between the job and a column of check boxes with a pair of radio
 * buttons, using the plain options_boxes value in both directions. Showing goes from the defaults
 * or the job into the controls, and leaving goes from the controls into the job. The virus box
 * decides whether the group with the radios is visible, so filling the controls ends by applying
 * that rule.
 */
#include "desktop/wizard/window/options_page.h"

#include <wx/sizer.h>

#include "desktop/app/window/desktop_state.h"
#include "desktop/wizard/window/wizard_page_parts.h"

namespace qr::desktop {

CBkpOptPropPage::CBkpOptPropPage(CBackupRestoreWizPropSheet* sheet)
    : wizard_page_window(sheet, wizard_page::options) {
  wxSizer* column = lay_out_backup_page(this, road_step::options, heading_id, "Options");
  verify_ = new wxCheckBox(this, verify_id, "&Verify data after backup");
  compress_ = new wxCheckBox(this, compress_id, "&Use software compression");
  acl_ = new wxCheckBox(this, acl_id, "&Backup ACL file permissions");
  virus_ = new wxCheckBox(this, virus_id, "&Enable virus scanning");
  for (wxCheckBox* box : {verify_, compress_, acl_, virus_}) column->Add(box, 0, wxBOTTOM, 8);
  group_ = new wxStaticBox(this, action_group_id, "Action on infected files");
  auto* actions = new wxStaticBoxSizer(group_, wxVERTICAL);
  // wxRB_GROUP starts a new radio group here. The next radio has no such flag and so joins it,
  // which makes choosing one clear the other.
  skip_ = new wxRadioButton(group_, virus_skip_radio, "&Skip", wxDefaultPosition, wxDefaultSize,
                            wxRB_GROUP);
  skip_note_ = new wxStaticText(group_, skip_note_id, "Do not process file");
  ignore_ = new wxRadioButton(group_, virus_ignore_radio, "&Ignore");
  ignore_note_ =
      new wxStaticText(group_, ignore_note_id, "Process the file despite virus warning.");
  actions->Add(skip_);
  actions->Add(skip_note_, 0, wxLEFT | wxBOTTOM, 20);
  actions->Add(ignore_);
  actions->Add(ignore_note_, 0, wxLEFT, 20);
  column->Add(actions, 0, wxEXPAND | wxTOP, 4);
  // wxEVT_CHECKBOX comes from the user's click and not from SetValue, which is why show() calls
  // apply_virus_rule itself.
  virus_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { apply_virus_rule(); });
}

void CBkpOptPropPage::show(const options_boxes& boxes) {
  verify_->SetValue(boxes.verify);
  compress_->Enable();
  compress_->SetValue(boxes.compress);
  acl_->SetValue(boxes.backup_acl);
  virus_->SetValue(boxes.virus_scan);
  // The radios are a group: clearing both takes two calls.
  skip_->SetValue(boxes.action_radio == virus_skip_radio);
  ignore_->SetValue(boxes.action_radio == virus_ignore_radio);
  apply_virus_rule();
}

// Stores the defaults themselves, not a reading of the controls, so the job agrees with the page
// before the user has touched anything.
void CBkpOptPropPage::init_page() {
  const options_boxes defaults = options_from_defaults(desktop_state::get().default_options);
  show(defaults);
  store_options(defaults, job());
}

void CBkpOptPropPage::ShowJobValues() { show(options_from_job(job())); }

void CBkpOptPropPage::apply_virus_rule() {
  const bool on = virus_->GetValue();
  for (wxWindow* w :
       std::initializer_list<wxWindow*>{group_, skip_, ignore_, skip_note_, ignore_note_}) {
    w->Enable(on);
    w->Show(on);
  }
  // Hidden windows take no room in a sizer, so the page is laid out again after each change of
  // visibility.
  Layout();
}

options_boxes CBkpOptPropPage::shown() const {
  options_boxes boxes;
  boxes.verify = verify_->GetValue();
  boxes.compress = compress_->GetValue();
  boxes.virus_scan = virus_->GetValue();
  // The radios count even while hidden: with scanning off and Skip set, the result still carries
  // virus_skip_radio. With neither set it is 0.
  boxes.action_radio = skip_->GetValue()     ? virus_skip_radio
                       : ignore_->GetValue() ? virus_ignore_radio
                                             : 0;
  boxes.backup_acl = acl_->GetValue();
  return boxes;
}

bool CBkpOptPropPage::next() {
  store_options(shown(), job());
  return true;
}

bool CBkpOptPropPage::back() {
  store_options(shown(), job());
  return true;
}

}  // namespace qr::desktop
