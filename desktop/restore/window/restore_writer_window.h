#pragma once
// The restore writers (restore_writers.h) as the windows run them: their questions and
// warnings as the program's message boxes, the job through StartEngineJob, the options and
// the program folder from the desktop's shared state. User-interface thread.

#include <wx/window.h>

#include <string>

#include "desktop/restore/restore_writers.h"

namespace qr::desktop {

class window_restore_host : public restore_writer_host {
 public:
  explicit window_restore_host(wxWindow* parent) : parent_(parent) {}
  bool confirm(int text_id) override;
  void warn(const std::string& text) override;
  bool start_job(const std::string& script) override;

 private:
  wxWindow* parent_;
};

// CRestoreView::WriteRestoreJobScript: the view's writer with the shared options, now.
int WriteRestoreJobScript(wxWindow* parent, const restore_view_job& job, bool save,
                          const std::string& target);
// CWizRstCompletePropPage::WriteRestoreJobScript: the wizard's writer likewise.
int WriteWizardRestoreJobScript(wxWindow* parent, restore_wizard_job& job);

}  // namespace qr::desktop
