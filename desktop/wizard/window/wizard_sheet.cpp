/*
 * Runs the wizard over one job that all its pages share. A press of Next or Back first goes to the
 * page being left, which may refuse; the neighbour is then worked out from the job as it stands,
 * and the arrival handler prepares the new page and sets the buttons. The run's record of shown
 * pages decides between first setup and refresh. The job is reset before the first page, on cancel
 * and on finish.
 */
#include "desktop/wizard/window/wizard_sheet.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "desktop/app/desktop_texts.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/main_frame.h"
#include "desktop/backup/window/backup_view.h"
#include "desktop/wizard/wizard_messages.h"
#include "selection/qrselection.h"

namespace qr::desktop {

// --- wizard_page_window ---

wizard_page_window::wizard_page_window(CBackupRestoreWizPropSheet* sheet, wizard_page id)
    : wxWizardPage(sheet), sheet_(sheet), id_(id) {}

wizard_job& wizard_page_window::job() const { return sheet_->job(); }

// The road is rebuilt from the job on each call, so a changed choice reroutes the wizard at once.
// A road answer of none becomes nullptr, which wxWizard takes as no neighbour.
wxWizardPage* wizard_page_window::GetPrev() const {
  return sheet_->page(wizard_back_page(id_, sheet_->road()));
}

wxWizardPage* wizard_page_window::GetNext() const {
  return sheet_->page(wizard_next_page(id_, sheet_->road()));
}

// --- CBackupRestoreWizPropSheet ---

CBackupRestoreWizPropSheet::CBackupRestoreWizPropSheet(wxWindow* parent, bool show_welcome)
    : wxWizard(parent, wxID_ANY, "Wizard", wxNullBitmap, wxDefaultPosition,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      show_welcome_(show_welcome) {
  // The wizard's marks go into the backup table from a clean state.
  selection::ClearState(0);
  for (size_t i = 0; i < wizard_page_count; ++i) {
    const auto id = wizard_page(i);
    // The slot stays null, and first_page reads that as the sign to open on the operation page.
    if (id == wizard_page::welcome && !show_welcome_) continue;
    pages_[i] = make_wizard_page(this, id);
  }
  // Linking dereferences the pages, so it has to wait until the loop has made them.
  link_wizard_pages(this);
  for (wizard_page id : wizard_sheet_order)
    if (wxWizardPage* p = page(id)) GetPageAreaSizer()->Add(p, 1, wxEXPAND);
  // wxWizard sends this event before it asks the page for GetNext, so what next() writes to the
  // job still decides where the wizard goes.
  Bind(wxEVT_WIZARD_BEFORE_PAGE_CHANGED, &CBackupRestoreWizPropSheet::OnBeforeChange, this);
  Bind(wxEVT_WIZARD_PAGE_CHANGED, &CBackupRestoreWizPropSheet::OnChanged, this);
  Bind(wxEVT_WIZARD_CANCEL, &CBackupRestoreWizPropSheet::OnCancel, this);
  Bind(wxEVT_WIZARD_FINISHED, &CBackupRestoreWizPropSheet::OnFinished, this);
}

wxWizardPage* CBackupRestoreWizPropSheet::page(wizard_page id) const {
  return id == wizard_page::none ? nullptr : pages_[size_t(id)];
}

wizard_page_window* CBackupRestoreWizPropSheet::page_window(wizard_page id) const {
  return dynamic_cast<wizard_page_window*>(page(id));
}

// Compares window pointers instead of casting, so the restore pages, which are not
// wizard_page_windows, are found too.
wizard_page CBackupRestoreWizPropSheet::current_id() const {
  wxWizardPage* shown = GetCurrentPage();
  for (size_t i = 0; shown && i < wizard_page_count; ++i)
    if (pages_[i] == shown) return wizard_page(i);
  return wizard_page::none;
}

wizard_page_window* CBackupRestoreWizPropSheet::current() const {
  return dynamic_cast<wizard_page_window*>(GetCurrentPage());
}

wizard_road CBackupRestoreWizPropSheet::road() const {
  const wizard_job& j = job();
  wizard_road r;
  r.show_welcome = show_welcome_;
  r.dr_mode = m_drMode;
  r.operation = j.record.operation;
  r.manual_selection = j.choices.manual_selection != 0;
  r.saved_script = j.choices.saved_script != 0;
  // The boxes are asked directly, as the job does not supply this answer; the slot is null until
  // the page is made.
  if (const wizard_page_window* what = page_window(wizard_page::what)) r.any_choice = what->any_choice();
  return r;
}

void CBackupRestoreWizPropSheet::Initialise() {
  if (initialised_) return;
  initialised_ = true;
  reset_wizard_job(job(), desktop_state::get().default_options);
  SetTitle(wxString::FromUTF8(std::string(app_title) +
                              wizard_message_text(wizard_message::wizard_suffix)));
  // FitToPage follows GetNext from this page, and that reads the job, so the reset above comes
  // first.
  FitToPage(page(wizard_page::select));
  CentreOnScreen();
}

wxWizardPage* first_page(const CBackupRestoreWizPropSheet& sheet) {
  wxWizardPage* welcome = sheet.page(wizard_page::welcome);
  return welcome ? welcome : sheet.page(wizard_page::operation);
}

bool CBackupRestoreWizPropSheet::Run() {
  Initialise();
  // The modal loop can end with this sheet deleted; run_ may be read only after the check.
  wxWeakRef<CBackupRestoreWizPropSheet> alive(this);
  const bool finished = RunWizard(first_page(*this));
  if (!alive) return false;
  // A cancelled run still answers true once the selection was touched.
  return finished || run_.selection_touched;
}

void CBackupRestoreWizPropSheet::Start() {
  Initialise();
  ShowPage(first_page(*this));
  Show();
}

// Next and Finish are one button: wizard_back | wizard_finish enables both buttons and labels the
// second Finish, while 0 disables both and labels it Next.
void CBackupRestoreWizPropSheet::SetWizardButtons(int flags) {
  if (!m_btnPrev || !m_btnNext) return;
  m_btnPrev->Enable((flags & wizard_back) != 0);
  m_btnNext->Enable((flags & (wizard_next | wizard_finish)) != 0);
  m_btnNext->SetLabel((flags & wizard_finish) ? "&Finish" : "&Next >");
}

bool CBackupRestoreWizPropSheet::ShowPage(wxWizardPage* shown, bool goingForward) {
  if (!wxWizard::ShowPage(shown, goingForward)) return false;
  // Set again here because wxWizard::ShowPage adjusts the buttons itself. On a restore page
  // current() is null and wxWizard's own setting stays.
  if (wizard_page_window* p = current()) SetWizardButtons(wizard_buttons(p->id(), road()));
  return true;
}

void CBackupRestoreWizPropSheet::press(wxWindowID id) {
  wxButton* button = id == wxID_FORWARD    ? m_btnNext
                     : id == wxID_BACKWARD ? m_btnPrev
                                           : dynamic_cast<wxButton*>(FindWindow(wxID_CANCEL));
  if (!button || !button->IsEnabled()) return;
  wxCommandEvent click(wxEVT_BUTTON, id);
  // wxWizard tells Next from Back by the event's object, not by its id.
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

void CBackupRestoreWizPropSheet::PressNext() { press(wxID_FORWARD); }
void CBackupRestoreWizPropSheet::PressBack() { press(wxID_BACKWARD); }
void CBackupRestoreWizPropSheet::PressCancel() { press(wxID_CANCEL); }

void CBackupRestoreWizPropSheet::OnBeforeChange(wxWizardEvent& event) {
  wizard_page_window* from = current();
  if (!from) return;
  const bool forward = event.GetDirection();
  if (!(forward ? from->next() : from->back())) {
    event.Veto();
    return;
  }
  // A page entered again is refreshed from the job before it shows.
  if (!forward) return;
  // Asked after next(), which may have changed the road. A page not shown before is left to
  // init_page.
  auto* to = dynamic_cast<wizard_page_window*>(from->GetNext());
  if (to && run_.was_shown(to->id())) to->refresh();
}

void CBackupRestoreWizPropSheet::OnChanged(wxWizardEvent& event) {
  event.Skip();
  wizard_page_window* shown = current();
  if (!shown) return;
  if (!run_.was_shown(shown->id())) {
    // Marked before the call, so init_page cannot run twice should it cause another page change.
    run_.mark_shown(shown->id());
    shown->init_page();
  }
  shown->set_active();
  // Comes after set_active, which may change what the buttons depend on.
  SetWizardButtons(wizard_buttons(shown->id(), road()));
}

void CBackupRestoreWizPropSheet::OnCancel(wxWizardEvent& event) {
  event.Skip();
  // The page's own cancel runs before the reset, while the job still holds its values.
  if (wizard_page_window* shown = current()) shown->cancel();
  CommonCancel();
}

void CBackupRestoreWizPropSheet::CommonCancel() {
  // The flag makes a repeated cancel harmless: only the first one resets the job.
  if (!run_.job_reset) {
    reset_wizard_job(job(), desktop_state::get().default_options);
    run_.job_reset = true;
  }
}

void CBackupRestoreWizPropSheet::OnFinished(wxWizardEvent& event) {
  event.Skip();
  reset_wizard_job(job(), desktop_state::get().default_options);
}

bool run_backup_wizard(wxWindow* parent, int mode) {
  // On the heap: a frame that closes while the wizard runs takes the sheet with it.
  wxWeakRef<CBackupRestoreWizPropSheet> sheet = new CBackupRestoreWizPropSheet(parent, mode == 0);
  // road() reads this, so it must be set before Run asks for any neighbour.
  sheet->m_drMode = mode == 1;
  const bool new_job = sheet->Run();
  if (!sheet) return false;  // gone with its parent: nothing is left to tell
  sheet->Destroy();
  return after_wizard(parent, new_job);
}

// A null parent leaves no view to search for; the answer is passed through unchanged.
bool after_wizard(wxWindow* parent, bool new_job) {
  if (!new_job || !parent) return new_job;
  // The frame starts the new job itself when the backup view is the one shown.
  auto* view = dynamic_cast<class backup_view*>(
      wxWindow::FindWindowById(view_window_ids[view_type::backup_view], parent));
  if (view && !view->IsShownOnScreen()) view->set_new_job_pending();
  return new_job;
}

}  // namespace qr::desktop
