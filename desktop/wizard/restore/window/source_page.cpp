/*
 * Lists the backup sets and stores the chosen one in the job when the wizard moves forward.
 * SetUpList fills rows_ and the list control in the same order, so a selected row number is also
 * the index into rows_. Selection events and arrival on the page both recompute whether Next is
 * enabled; the page-changing handler copies the name and number.
 */
#include "desktop/wizard/restore/window/source_page.h"

#include <wx/sizer.h>

#include "desktop/wizard/restore/window/restore_page_parts.h"
#include "desktop/wizard/road_map/window/road_map.h"

namespace qr::desktop {

CWizRstWherePropPage::CWizRstWherePropPage(wxWizard* parent, WizardJobRecord& job)
    : wxWizardPageSimple(parent), job_(job) {
  wxSizer* sizer = lay_out_restore_page(this, restore_step::source, source_page_id::heading,
                                        "Select The Source");
  list_ = new wxListCtrl(this, source_page_id::list, wxDefaultPosition, FromDIP(wxSize(480, 220)),
                         wxLC_REPORT | wxLC_SINGLE_SEL);
  list_->SetForegroundColour(*wxBLUE);
  list_->AppendColumn("Backup Job File", wxLIST_FORMAT_LEFT, FromDIP(150));
  list_->AppendColumn("Media Type", wxLIST_FORMAT_LEFT, FromDIP(100));
  list_->AppendColumn("Date/Time", wxLIST_FORMAT_LEFT, FromDIP(200));
  sizer->Add(list_, 1, wxEXPAND);

  auto selection_changed = [this](wxListEvent& e) {
    enable_forward(this, Selected() >= 0);
    e.Skip();
  };
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, selection_changed);
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, selection_changed);
  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent& e) {
    // Refilling drops the selection, so Next goes off on a forward arrival; on Back the list and
    // its selection stay.
    if (e.GetDirection()) SetUpList();
    enable_forward(this, Selected() >= 0);
    e.Skip();
  });
  Bind(wxEVT_WIZARD_PAGE_CHANGING, [this](wxWizardEvent& e) {
    if (!e.GetDirection()) return;
    const long row = Selected();
    // GetNextItem gives -1 with nothing selected; that must be stopped before the cast to size_t
    // below turns it into a huge index.
    if (row < 0) {
      e.Veto();
      return;
    }
    job_.restore.set_name = rows_[size_t(row)].name;
    job_.restore.set_number = rows_[size_t(row)].number;
  });
}

void CWizRstWherePropPage::SetUpList() {
  list_->DeleteAllItems();
  rows_ = read_restore_sources();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const long at = list_->InsertItem(long(i), wxString::FromUTF8(rows_[i].name));
    list_->SetItem(at, 1, wxString::FromUTF8(rows_[i].media_text));
    list_->SetItem(at, 2, wxString::FromUTF8(rows_[i].date_text));
  }
}

long CWizRstWherePropPage::Selected() const {
  return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

}  // namespace qr::desktop
