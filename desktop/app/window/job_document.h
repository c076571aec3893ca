#pragma once
// The document of the program's one document template (".qkp" job files) and its view. The
// document reads and writes nothing itself: the backup view saves the job (Save and Save As
// are passed on to it by the frame). The view only ties the document to the main frame; the
// windows the user sees are the frame's main views.

#include <wx/docview.h>

namespace qr::desktop {

class job_document : public wxDocument {
 public:
  // The job's changes are the backup view's to save; the document never asks.
  bool IsModified() const override { return false; }
  bool OnSaveModified() override { return true; }

 private:
  wxDECLARE_DYNAMIC_CLASS(job_document);
};

class job_view : public wxView {
 public:
  bool OnCreate(wxDocument* document, long flags) override;
  void OnDraw(wxDC*) override {}
  // The caption is the program's own (application title, job name, modified mark).
  void OnChangeFilename() override {}

 private:
  wxDECLARE_DYNAMIC_CLASS(job_view);
};

// The document manager with the template registered: job files are "*.qkp", and the
// recent-file list holds 4 entries under the frame's own command ids.
wxDocManager* make_document_manager();

}  // namespace qr::desktop
