/*
 * Lets the user tick drives, folders and files in a paired tree and list, and turns those marks
 * into the job's paths on Next. The starting marks come from the job: RebuildChecks empties the
 * tree and ticks the entries that the earlier choice put in the record. The DR box and the
 * record's operation change together, whether the user clicks the box or the selection controls
 * call back through selection_owner.
 */
#include "desktop/wizard/window/select_page.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/app/window/desktop_state.h"
#include "desktop/backup/dr_selection.h"
#include "desktop/backup/personal_folder.h"
#include "desktop/backup/selection_globals.h"
#include "desktop/backup/window/backup_selection_pair.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/wizard/manual_selection.h"
#include "desktop/wizard/road_map/window/file_panes.h"
#include "desktop/wizard/what_choices.h"
#include "desktop/wizard/window/what_page.h"
#include "desktop/wizard/window/wizard_page_parts.h"

namespace qr::desktop {

CSelItmsBkpPropPage::CSelItmsBkpPropPage(CBackupRestoreWizPropSheet* sheet)
    : wizard_page_window(sheet, wizard_page::select) {
  wxSizer* column =
      lay_out_backup_page(this, road_step::none, heading_id, "Select Items To Backup");
  auto* instruction = new wxStaticText(
      this, instruction_id,
      "Click on an item on the left to view its contents on the right.  Then click on the "
      "checkbox next to the drive, folder, or file that you want to include in the backup job.");
  instruction->Wrap(520);
  column->Add(instruction, 0, wxBOTTOM, 8);
  column->Add(new wxStaticText(this, caption_id, "Select Items to Backup"), 0, wxBOTTOM, 4);
  tree_ = new check_shell_tree(this, tree_id);
  list_ = new check_shell_list(this, tree_);
  list_->SetId(list_id);
  column->Add(make_file_panes(this, tree_, list_, 260), 1, wxEXPAND | wxBOTTOM, 6);
  dr_ = new wxCheckBox(this, dr_id, "&Make this backup Disaster Recovery compliant");
  column->Add(dr_);
  dr_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDrBox(); });
}

// The controls are paired before RebuildChecks, because rebuilding already ticks items and applies
// changed rows in both of them.
void CSelItmsBkpPropPage::init_page() {
  pair_backup_controls(*tree_, *list_, this);
  // From here on the backup table holds the wizard's marks, not the backup view's.
  sheet().run().selection_touched = true;
  RebuildChecks();
}

// Looks for an item the tree already finds, then tries to open the path. An entry that neither way
// yields is skipped without a message and is not added to ticked_.
void CSelItmsBkpPropPage::tick(const std::string& entry) {
  wxTreeItemId item = tree_->FindItemByPath(entry);
  if (!item.IsOk()) item = tree_->OpenItemByPath(entry);
  if (!item.IsOk()) return;
  // State 2 is a full tick. Toggling such an item would clear it, so an entry that is already
  // ticked is left alone.
  if (tree_->GetCheckState(item) != 2) tree_->ToggleItem(item, true);
  ticked_.push_back(entry);
}

void CSelItmsBkpPropPage::RebuildChecks() {
  ticked_.clear();
  selection_state().my_documents_registered = false;
  tree_->ResetTree();
  const std::string documents = personal_folder_path();
  if (!documents.empty()) tree_->RegisterPathItems(documents);
  WizardJobRecord& record = job().record;
  switch (manual_preset_of(job())) {
    case manual_preset::none:
      break;
    case manual_preset::dr_items:
      // The loop runs over a copy, so a change to the record's own list while items are being
      // ticked cannot disturb the iteration.
      for (const std::string& entry : std::vector<std::string>(record.inclusions)) tick(entry);
      break;
    case manual_preset::direct_items:
      for (const std::string& entry : std::vector<std::string>(record.inclusions)) tick(entry);
      // Next takes the paths from the tree again.
      record.inclusions.clear();
      break;
    case manual_preset::my_documents:
      // Only the first entry is ticked. It is then overwritten with a single blank, not erased, so
      // the list keeps its length.
      if (!record.inclusions.empty()) {
        tick(record.inclusions.front());
        record.inclusions.front() = " ";
      }
      break;
  }
  tree_->ApplyChangedRows();
  list_->ApplyChangedRows();
  if (const wxTreeItemId first = tree_->FirstRootItem(); first.IsOk()) {
    tree_->SelectItem(first);
    tree_->ScrollTo(first);
  }
  // The box is shown on the disaster-recovery road only, and starts ticked there.
  const bool dr = record.operation == wizard_dr_backup;
  dr_->Show(dr);
  dr_->SetValue(dr);
  Layout();
}

// The lists are emptied and the operation set before the rebuild, since RebuildChecks reads both:
// the new items to tick them, the operation to show and tick the DR box.
void CSelItmsBkpPropPage::select_dr_items() {
  WizardJobRecord& record = job().record;
  record.inclusions.clear();
  record.exclusions.clear();
  record.operation = wizard_dr_backup;
  job().choices.all_local_drives = 1;
  add_dr_start_items(desktop_state::get().engine.devices, record.inclusions);
  RebuildChecks();
}

void CSelItmsBkpPropPage::OnDrBox() {
  if (dr_->GetValue())
    select_dr_items();
  else
    job().record.operation = wizard_backup;
}

bool CSelItmsBkpPropPage::dr_backup() const { return job().record.operation == wizard_dr_backup; }

// SetValue sends no click event, so OnDrBox does not run and the operation has to be set here.
void CSelItmsBkpPropPage::dr_box_cleared() {
  dr_->SetValue(false);
  job().record.operation = wizard_backup;
}

// With reselect the DR items replace the present selection; without it only the box and the
// operation return, and the marks stay as they are.
void CSelItmsBkpPropPage::dr_box_restored(bool reselect) {
  dr_->SetValue(true);
  job().record.operation = wizard_dr_backup;
  if (reselect) select_dr_items();
}

// The paths are gathered from the tree and list at this moment. A result other than 0 is the
// number of the message to show, and the page stays.
bool CSelItmsBkpPropPage::next() {
  const what_context places = CBkpWhatPropPage::Places();
  const int refusal = manual_next(gather_job_selection(*tree_, *list_), places.dr_windows_folder,
                                  places.program_folder, job());
  if (refusal == 0) return true;
  show_wizard_message(this, refusal, wxOK | wxICON_WARNING);
  return false;
}

// Resetting the tree takes the marks out of the backup table too, so the next visit starts from
// what the what page chooses.
bool CSelItmsBkpPropPage::back() {
  tree_->ResetTree();
  return true;
}

}  // namespace qr::desktop
