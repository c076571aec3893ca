/*
 * Ties the program's job files to wxWidgets' document classes. The manager makes a job_document
 * and a job_view by class name through the template, and the view takes the main frame as its own.
 */
#include "desktop/app/window/job_document.h"

#include <wx/app.h>
#include <wx/filehistory.h>

#include "desktop/app/frame_commands.h"

namespace qr::desktop {

wxIMPLEMENT_DYNAMIC_CLASS(job_document, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(job_view, wxView);

bool job_view::OnCreate(wxDocument* document, long flags) {
  if (!wxView::OnCreate(document, flags)) return false;
  // The main frame must already be the application's top window when a document is created.
  SetFrame(wxTheApp->GetTopWindow());
  return true;
}

namespace {

class job_manager : public wxDocManager {
 public:
  // Initialised after construction, so that our file history is the one made.
  job_manager() : wxDocManager(0, false) {}
  wxFileHistory* OnCreateFileHistory() override {
    return new wxFileHistory(4, window_id(cmd::recent_file_first));
  }
};

}  // namespace

wxDocManager* make_document_manager() {
  auto* manager = new job_manager;
  manager->Initialize();
  // With one document at most, opening another closes the present one first.
  manager->SetMaxDocsOpen(1);
  new wxDocTemplate(manager, "Quorkeeper Backup Job Scripts", "*.qkp", "", "qkp",
                    "Quorkeeper.Document", "Quorkeeper Document", CLASSINFO(job_document),
                    CLASSINFO(job_view));
  return manager;
}

}  // namespace qr::desktop
