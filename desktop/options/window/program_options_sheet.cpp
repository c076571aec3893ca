/*
 * Builds the options sheet for one context and drives its pages. The constructor settles which
 * record is edited, creates the pages and loads the first; the others load when first shown.
 * Leaving a tab or pressing OK asks the current page's leave(), and OK then stores the pages that
 * were shown. The functions at the end fill the session that the pages share and run the Global
 * Settings sheet.
 */
#include "desktop/options/window/program_options_sheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/app/window/desktop_state.h"
#include "desktop/controls/tab_row_width.h"
#include "desktop/options/option_texts.h"
#include "desktop/options/window/custom_pages.h"
#include "desktop/options/window/devices_page.h"
#include "desktop/options/window/filters_page.h"
#include "desktop/options/window/general_pages.h"
#include "desktop/options/window/notification_page.h"
#include "desktop/options/window/page_layout.h"

namespace qr::desktop::options {
namespace {

constexpr int note_height = 50;

}  // namespace

program_options_sheet::program_options_sheet(wxWindow* parent, sheet_context context,
                                             option_session& session, const std::string& name,
                                             int device)
    : context_(context), session_(session) {
  // The CD/DVD device sheet edits the default table whatever the flag says, and leaves it.
  if (context != sheet_context::device_properties || session.destination_kind == device_tape ||
      session.destination_kind == device_changer)
    session.job_settings = edits_job_record(context);
  // The style has to be set before Create(), which builds the notebook from it.
  SetSheetStyle(wxPROPSHEET_NOTEBOOK);
  Create(parent, wxID_ANY, wx_text(sheet_caption(context, name)));
  CreateButtons(wxOK | wxCANCEL);

  // kinds_ and pages_ run in parallel, in tab order: page() and the notebook handlers rely on
  // equal indexes.
  kinds_ = sheet_pages(context, session.destination_kind);
  for (page_kind kind : kinds_) {
    option_page* p = make_page(kind, name, device);
    pages_.push_back(p);
    GetBookCtrl()->AddPage(p, p->title());
  }
  fit_tab_row(*GetBookCtrl());
  if (shows_note(context)) note_ = add_sheet_note(*this);
  LayoutDialog();

  // Both handlers are bound after the pages were added, so selection events raised while filling
  // the notebook do not reach them. A veto here keeps the old tab in front.
  GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, [this](wxBookCtrlEvent& e) {
    const int from = e.GetOldSelection();
    if (from != wxNOT_FOUND && size_t(from) < pages_.size() && !pages_[size_t(from)]->leave())
      e.Veto();
  });
  GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    const int to = e.GetSelection();
    if (to != wxNOT_FOUND && size_t(to) < pages_.size()) pages_[size_t(to)]->show_first_time();
  });
  // The event is not skipped, so the dialog's own OK handling does not run and a refused
  // finish_ok() leaves the sheet open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (finish_ok()) EndModal(wxID_OK);
  }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    finish_cancel();
    EndModal(wxID_CANCEL);
  }, wxID_CANCEL);
  // The first page was selected before the handlers were bound, so it is loaded by hand.
  if (!pages_.empty()) pages_.front()->show_first_time();
  CentreOnParent();
}

wxWindow* add_sheet_note(wxPropertySheetDialog& sheet) {
  auto* note = new wxStaticText(&sheet, wxID_ANY, sheet_note);
  // The minimum height is 50 - 5 = 45 DIP, and the 5 comes back as the top border below. The width
  // of -1 is left open.
  note->SetMinSize(wxSize(-1, sheet.FromDIP(note_height - 5)));
  note->Wrap(sheet.FromDIP(460));
  // Index 0 puts the note above the notebook. The constructor calls this before LayoutDialog() so
  // that the sheet's size includes it.
  sheet.GetInnerSizer()->Insert(0, note, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, sheet.FromDIP(5));
  return note;
}

// Each page is a child of the notebook, which destroys it, so pages_ holds borrowed pointers. The
// context also sets how some pages behave: filters_page gets true only for a backup job,
// devices_page only for Global Settings.
option_page* program_options_sheet::make_page(page_kind kind, const std::string&, int device) {
  wxWindow* book = GetBookCtrl();
  const option_session& s = session_;
  switch (kind) {
    case page_kind::backup: return new backup_page(book, s);
    case page_kind::restore: return new restore_page(book, s);
    case page_kind::notification:
      return new notification_page(book, s, notification_mode(context_));
    case page_kind::filters:
      return new filters_page(book, s, context_ == sheet_context::backup_job);
    case page_kind::encryption: return new encryption_page(book, s);
    case page_kind::anti_virus: return new anti_virus_page(book, s);
    case page_kind::devices:
      return new devices_page(book, s, context_ == sheet_context::global_settings);
    case page_kind::custom_backup_restore:
      return new custom_page(book, s, custom_page::which::backup_and_restore);
    case page_kind::custom_backup: return new custom_page(book, s, custom_page::which::backup);
    case page_kind::custom_restore: return new custom_page(book, s, custom_page::which::restore);
    case page_kind::database_utilities: return new database_page(book, s);
    case page_kind::tape_settings:
      return new device_settings_page(book, s, settings_page::tape, device);
    case page_kind::cd_dvd_settings:
      return new device_settings_page(book, s, settings_page::cd_dvd, device);
  }
  return nullptr;
}

// Returns null when this sheet has no page of that kind, so callers have to test the result.
option_page* program_options_sheet::page(page_kind kind) const {
  for (size_t i = 0; i < kinds_.size(); ++i)
    if (kinds_[i] == kind) return pages_[i];
  return nullptr;
}

bool program_options_sheet::finish_ok() {
  const int current = GetBookCtrl()->GetSelection();
  // Only the current page is asked, as the others had to agree when the user left them. It comes
  // before the loop, so a refusal stores nothing.
  if (current != wxNOT_FOUND && !pages_[size_t(current)]->leave()) return false;
  for (option_page* p : pages_)
    if (p->was_shown()) p->store();
  return true;
}

void program_options_sheet::finish_cancel() {
  for (option_page* p : pages_)
    if (p->was_shown()) p->cancel();
}

bool ShowGlobalSettings(wxWindow* parent, option_session& session) {
  session.job_settings = false;
  // The destination comes from the default record and has to be in the session before the sheet is
  // built, since the constructor chooses its pages by destination_kind.
  session.destination = session.default_options->Defa_Bck_Dest_Path;
  session.destination_kind = session.default_options->Defa_Bck_Dest_Type;
  program_options_sheet sheet(parent, sheet_context::global_settings, session);
  return sheet.ShowModal() == wxID_OK;
}

}  // namespace qr::desktop::options

namespace qr::desktop::options {

// The session points into the desktop state and copies no records, so what a page stores is
// changed there directly. The flag stays false and the destination unset until a caller fills
// them.
option_session shared_option_session() {
  desktop_state& state = desktop_state::get();
  option_session session;
  session.default_options = &state.default_options;
  session.job_options = &state.job_options;
  session.default_devices = &state.default_devices;
  session.job_devices = &state.job_devices;
  session.devices = &state.engine.devices;
  session.default_lists = &state.filters;
  return session;
}

bool RunGlobalSettings(wxWindow* parent, OptionsRecord& defaults) {
  desktop_state& state = desktop_state::get();
  option_session session = shared_option_session();
  // Only the default record is replaced by the caller's; the job record, device tables and filter
  // lists remain the shared ones.
  session.default_options = &defaults;
  const bool ok = ShowGlobalSettings(parent, session);
  // Copied after OK and Cancel alike, so the desktop's flag matches the record this sheet was
  // editing.
  state.editing_job_options = session.job_settings;
  return ok;
}

}  // namespace qr::desktop::options
