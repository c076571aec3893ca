#pragma once
// "Calculating Statistics...": the modal dialog a selection count opens when it takes longer
// than 200 ms. Every 100 ms it shows the count's running figures ("Added:" or "Removed:",
// files and size), and the note "NOTE: System State totals not included." when the catalogue
// knows no system-state size. Cancel stops the count: ShowModal answers wxID_CANCEL, also
// when the dialog is closed by its frame. When the count completes, the dialog tells the
// count it has seen the end (the count waits for that before it publishes) and closes by
// itself with wxID_OK.
//
// It reads the count only through selection_totals (desktop/backup/selection_totals.h); it
// never waits for the count's thread.

#include <wx/dialog.h>
#include <wx/timer.h>

#include <cstdint>

class wxStaticText;

namespace qr::desktop {

class selection_totals;

class calc_stats_dialog : public wxDialog {
 public:
  // `count`: the number of the count the dialog is for.
  calc_stats_dialog(wxWindow* parent, selection_totals& totals, uint64_t count);

 private:
  void Refresh_();
  void OnTimer(wxTimerEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);

  selection_totals& totals_;
  uint64_t count_;
  wxTimer timer_;
  wxStaticText* caption_ = nullptr;
  wxStaticText* files_ = nullptr;
  wxStaticText* size_ = nullptr;
  wxStaticText* note_ = nullptr;
};

}  // namespace qr::desktop
