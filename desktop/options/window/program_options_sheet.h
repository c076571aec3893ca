#pragma once
// The one options sheet, opened in four contexts (sheet_contexts.h) with their pages, OK and
// Cancel and no Apply. A page is loaded when first shown and checked when left (it can keep
// the user there); OK stores every page that was shown into the records, and the opener then
// saves what it owns (the main frame saves the defaults after Global Settings). Cancel stores
// nothing.

#include <string>
#include <vector>

#include <wx/propdlg.h>

#include "desktop/options/sheet_contexts.h"
#include "desktop/options/window/option_session.h"

namespace qr::desktop::options {

class option_page;

class program_options_sheet : public wxPropertySheetDialog {
 public:
  // `name`: the job name (backup job) or the device name (device properties); `device`: the
  // device's index (device properties).
  program_options_sheet(wxWindow* parent, sheet_context context, option_session& session,
                        const std::string& name = {}, int device = -1);

  sheet_context context() const { return context_; }
  const std::vector<option_page*>& pages() const { return pages_; }
  // The page of a kind, or null.
  option_page* page(page_kind kind) const;
  wxWindow* note() const { return note_; }

  // What OK and Cancel do (the buttons call them); false when a page kept the user.
  bool finish_ok();
  void finish_cancel();

 private:
  option_page* make_page(page_kind kind, const std::string& name, int device);

  sheet_context context_;
  option_session& session_;
  std::vector<page_kind> kinds_;
  std::vector<option_page*> pages_;
  wxWindow* note_ = nullptr;
};

// The note above a sheet's tabs, that changes take effect only for new jobs or after a restart
// (Global Settings and the device property sheets show it); the label.
wxWindow* add_sheet_note(wxPropertySheetDialog& sheet);

// A session over the program's shared records (desktop_state): both option records and device
// tables, the engine's device list and the default filter lines; nothing of a view's.
option_session shared_option_session();

// Global Settings: opens the sheet on the default record and the default device table, with
// the default destination for the Devices page. True when it ended with OK.
bool ShowGlobalSettings(wxWindow* parent, option_session& session);

// The main frame's Global Settings part (main_view.h): the sheet over `defaults` and the
// program's device tables, device list and filter lines.
bool RunGlobalSettings(wxWindow* parent, OptionsRecord& defaults);

}  // namespace qr::desktop::options
