/*
 * Builds the page that picks which items of a backup set are restored. The ticks live in a shared
 * selection table rather than in the page: the tree and list display that table, and the radio
 * buttons and Next are worked out from it. Moving forward onto the page runs LoadSet and then
 * SelectionChanged; moving on goes through Leave, which hands the choice to leave_items_page, and
 * a refusal vetoes the page change.
 */
#include "desktop/wizard/restore/window/items_page.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/app/window/message.h"
#include "desktop/app/window/secret_key_dialog.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/restore/catalog_explorer.h"
#include "desktop/restore/restore_texts.h"
#include "desktop/wizard/restore/window/restore_page_parts.h"
#include "desktop/wizard/road_map/window/file_panes.h"
#include "desktop/wizard/road_map/window/road_map.h"
#include "foundation/job_key.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

// The tree, RestoreSelected and SelectionChanged must name the same selection table, or the ticks
// shown and the ticks tested would differ.
constexpr int restore_table = 1;

}  // namespace

// The dialog is built anew at each call, and `key` is written only on OK. `parent` is held as a
// bare pointer, so it must outlive the returned prompt.
key_prompt secret_key_prompt(wxWindow* parent) {
  return [parent](std::string& key) {
    CSecretKeyDlg ask(parent);
    if (ask.ShowModal() != wxID_OK) return false;
    key = ask.key();
    return true;
  };
}

// explorer_ reads services_, not the moved-from argument; this works because services_ is declared
// before explorer_ in the class.
CSelItmsRstPropPage::CSelItmsRstPropPage(wxWizard* parent, WizardJobRecord& job,
                                         items_page_services services)
    : wxWizardPageSimple(parent),
      job_(job),
      services_(std::move(services)),
      explorer_(services_.data_folder) {
  if (!services_.ask_key) services_.ask_key = secret_key_prompt(this);
  const int gap = FromDIP(6);
  wxSizer* sizer = lay_out_restore_page(this, restore_step::items, items_page_id::heading,
                                        "Select Items To Restore");
  all_ = new wxRadioButton(this, items_page_id::restore_all, "&Restore all data", wxDefaultPosition,
                           wxDefaultSize, wxRB_GROUP);
  selected_ = new wxRadioButton(this, items_page_id::restore_selected, "R&estore items I select");
  sizer->Add(all_, 0, wxBOTTOM, gap / 2);
  sizer->Add(selected_, 0, wxBOTTOM, gap);
  sizer->Add(new wxStaticText(this, items_page_id::label, "Select Items to Restore"), 0, wxBOTTOM,
             gap / 2);
  tree_ = new check_shell_tree(this, items_page_id::tree);
  tree_->SetTable(restore_table);
  list_ = new check_shell_list(this, tree_);
  list_->SetId(items_page_id::list);
  sizer->Add(make_file_panes(this, tree_, list_, 200), 1, wxEXPAND | wxBOTTOM, gap);
  acl_ = new wxCheckBox(this, items_page_id::acl, "Restore ACL File Permissions");
  sizer->Add(acl_);
  SetMinSize(FromDIP(wxSize(520, 300)));
  tree_->SetOwner(this);
  list_->SetOwner(this);
  explorer_.AttachControls(tree_, list_);

  all_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { RestoreAll(); });
  selected_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { RestoreSelected(); });
  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent& e) {
    // Coming Back onto the page skips LoadSet, so the set is not reopened and the ACL box stays as
    // left; SelectionChanged runs both ways because Next must match the ticks.
    if (e.GetDirection()) LoadSet();
    SelectionChanged();
    e.Skip();
  });
  Bind(wxEVT_WIZARD_PAGE_CHANGING, [this](wxWizardEvent& e) {
    if (e.GetDirection() && !Leave()) e.Veto();
    // Back keeps the ACL choice as shown for the next way forward.
    if (!e.GetDirection()) job_.restore.acl = acl_->GetValue() ? 1 : 0;
  });
}

void CSelItmsRstPropPage::LoadSet() {
  all_->SetValue(false);
  selected_->SetValue(true);
  // The first showing takes the user's default; later ones what the job holds.
  acl_->SetValue(shown_ ? job_.restore.acl == 1 : services_.defaults.Restore_ACL != 0);
  job_.restore.acl = acl_->GetValue() ? 1 : 0;
  shown_ = true;
  // RestoreAll and Leave use this key, so it must follow the set number each time a set is loaded.
  key_ = job_key_of(job_.restore.set_number);
  if (const set_open_result shown = explorer_.ShowBackupSet(job_.restore.set_number);
      shown != set_open_result::shown)
    show_text(this, set_open_failure_text(shown), wxOK | wxICON_ERROR);
}

void CSelItmsRstPropPage::ShowChangedRows() {
  tree_->ApplyChangedRows();
  list_->RefreshStates();
}

void CSelItmsRstPropPage::RestoreAll() {
  all_->SetValue(true);
  selected_->SetValue(false);
  record_whole_set(
      key_, [this](const std::string& name) { return int32_t(list_->FindItemByName(name)); });
  ShowChangedRows();
  enable_forward(this, true);
}

void CSelItmsRstPropPage::RestoreSelected() {
  all_->SetValue(false);
  selected_->SetValue(true);
  // Drops what RestoreAll recorded as well, so Next stays off until SelectionChanged finds a new
  // tick.
  selection::ClearState(restore_table);
  ShowChangedRows();
  enable_forward(this, false);
}

void CSelItmsRstPropPage::SelectionChanged() {
  int any = 0;
  selection::IsRestoreItemChecked(any);
  // The choice only ever moves towards selected items here. Unticking one row after RestoreAll
  // leaves `any` nonzero but not everything selected, so the radio moves; ticking that row again
  // does not move it back.
  if (any == 0 || selection::IsAllSelected(restore_table) != 1) {
    all_->SetValue(false);
    selected_->SetValue(true);
  }
  enable_forward(this, any != 0);
}

bool CSelItmsRstPropPage::Leave() {
  const items_choice choice{key_, all_->GetValue(), acl_->GetValue() ? 1 : 0};
  switch (leave_items_page(choice, job_.restore, services_.ask_key)) {
    case items_outcome::moved_on:
      return true;
    case items_outcome::nothing_selected:
      show_text(this, restore_message(restore_text_id::nothing_selected), wxOK | wxICON_WARNING);
      return false;
    case items_outcome::key_cancelled:
      return false;
  }
  return false;
}

}  // namespace qr::desktop
