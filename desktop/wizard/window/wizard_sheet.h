#pragma once
// The backup and restore wizard (CBackupRestoreWizPropSheet): a wxWizard holding the twelve
// pages of wizard_pages.h. Each page is a wizard_page_window; the sheet routes Next and Back
// by the job (GetNext and GetPrev ask the roads of wizard_pages.h), runs a page's checks
// before it is left (a refused check vetoes the change), sets the buttons each page shows,
// sets up a page the first time it is shown and refreshes a page entered again.
//
// Cancel and the close box both end the wizard as Cancel does: the job is reset and, when
// the manual selection page has put its marks into the backup table, the backup view is
// told to start a new job.
//
// Every page is made by make_wizard_page (wizard_page_factory.cpp), the one place that names
// their classes.

#include <wx/wizard.h>

#include <array>

#include "desktop/wizard/backup_wizard_job.h"
#include "desktop/wizard/wizard_pages.h"

namespace qr::desktop {

class CBackupRestoreWizPropSheet;

// One page of the sheet. The overrides stand for the property page's handlers: init_page
// (the first showing), set_active (every showing), next and back (leaving; false keeps the
// page), cancel, and refresh (entered again after it was shown).
class wizard_page_window : public wxWizardPage {
 public:
  wizard_page_window(CBackupRestoreWizPropSheet* sheet, wizard_page id);

  wizard_page id() const { return id_; }
  CBackupRestoreWizPropSheet& sheet() const { return *sheet_; }
  wizard_job& job() const;

  wxWizardPage* GetPrev() const override;
  wxWizardPage* GetNext() const override;

  virtual void init_page() {}
  virtual void set_active() {}
  virtual bool next() { return true; }
  virtual bool back() { return true; }
  virtual void cancel() {}
  virtual void refresh() {}
  // The what page's choices while it is shown (its Next is enabled by them).
  virtual bool any_choice() const { return false; }

 private:
  CBackupRestoreWizPropSheet* sheet_;
  wizard_page id_;
};

// Makes the window of a page (the factory the sheet builds every page with). The backup
// road's pages are wizard_page_windows; the completion page and the restore pages are plain
// wxWizardPageSimple pages that handle their own arrival and leaving, linked to their
// neighbours by link_wizard_pages once every page exists.
wxWizardPage* make_wizard_page(CBackupRestoreWizPropSheet* sheet, wizard_page id);
void link_wizard_pages(CBackupRestoreWizPropSheet* sheet);

class CBackupRestoreWizPropSheet : public wxWizard {
 public:
  // `show_welcome`: the sheet opens on the welcome page (the program's wizard command);
  // without it, it opens on the operation page (the DR link).
  CBackupRestoreWizPropSheet(wxWindow* parent, bool show_welcome);

  // Set between construction and the run.
  bool m_drMode = false;

  // Runs the wizard modally; whether the backup view should start a new job afterwards.
  bool Run();
  // Shows the first page without a modal loop (window tests drive the sheet from outside).
  void Start();

  wxWizardPage* page(wizard_page id) const;
  // The page as a backup-road page window; nullptr for the pages that are not one.
  wizard_page_window* page_window(wizard_page id) const;
  wizard_page_window* current() const;
  // The id of the page shown, whichever kind; none when no page is shown.
  wizard_page current_id() const;
  wizard_road road() const;
  wizard_run& run() { return run_; }
  wizard_job& job() const { return current_wizard_job(); }

  // Sets the Back, Next and Finish buttons (wizard_back | wizard_next | wizard_finish).
  void SetWizardButtons(int flags);
  // The buttons as a user presses them.
  void PressNext();
  void PressBack();
  void PressCancel();

  // The common cancel (every page's, and the close box's).
  void CommonCancel();

  bool ShowPage(wxWizardPage* page, bool goingForward = true) override;

 private:
  void OnBeforeChange(wxWizardEvent& event);
  void OnChanged(wxWizardEvent& event);
  void OnCancel(wxWizardEvent& event);
  void OnFinished(wxWizardEvent& event);
  void Initialise();
  void press(wxWindowID id);

  bool show_welcome_;
  bool initialised_ = false;
  std::array<wxWizardPage*, wizard_page_count> pages_{};
  wizard_run run_;
};

// The program's wizard command (mode 0, with the welcome page) and the DR link (mode 1):
// runs the sheet over `parent`; whether the backup view should start a new job. When the
// backup view is not the one shown, it is told to start one the next time it is.
bool run_backup_wizard(wxWindow* parent, int mode);
// The end of a run: tells the backup view below `parent` to start a new job when it shows
// next, if `new_job`; answers `new_job`.
bool after_wizard(wxWindow* parent, bool new_job);

}  // namespace qr::desktop
