/*
 * Polls a running selection count on a timer and shows its figures until the count ends, is
 * replaced or is cancelled. The constructor builds the controls, fills them once through Refresh_
 * and then starts the timer, whose ticks call Refresh_ again. Each way out stops the timer first,
 * but only Cancel and the frame's close button cancel the count. The totals object is held by
 * reference and must outlive the dialog.
 */
#include "desktop/backup/window/calc_stats_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/backup/selection_totals.h"
#include "desktop/backup/totals_texts.h"

namespace qr::desktop {
namespace {

constexpr int refresh_ms = 100;

}  // namespace

calc_stats_dialog::calc_stats_dialog(wxWindow* parent, selection_totals& totals, uint64_t count)
    : wxDialog(parent, wxID_ANY, stats_dialog_title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU),
      totals_(totals),
      count_(count),
      timer_(this) {
  // The caption is chosen once from this snapshot; Refresh_ later updates the figures and the note
  // but not the caption.
  const totals_progress p = totals_.progress();
  caption_ = new wxStaticText(this, wxID_ANY, p.added ? stats_added_text : stats_removed_text);
  caption_->SetFont(caption_->GetFont().Bold());
  files_ = new wxStaticText(this, wxID_ANY, "0", wxDefaultPosition, wxSize(140, -1));
  size_ = new wxStaticText(this, wxID_ANY, "0KB", wxDefaultPosition, wxSize(140, -1));
  note_ = new wxStaticText(this, wxID_ANY, system_state_note_text);
  note_->Show(p.system_state_note);

  auto* figures = new wxFlexGridSizer(2, wxSize(12, 6));
  figures->Add(new wxStaticText(this, wxID_ANY, stats_files_label), 0, wxALIGN_CENTER_VERTICAL);
  figures->Add(files_, 0, wxALIGN_CENTER_VERTICAL);
  figures->Add(new wxStaticText(this, wxID_ANY, stats_size_label), 0, wxALIGN_CENTER_VERTICAL);
  figures->Add(size_, 0, wxALIGN_CENTER_VERTICAL);

  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  cancel->SetDefault();
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(caption_, 0, wxLEFT | wxRIGHT | wxTOP, 14);
  column->Add(figures, 0, wxLEFT | wxRIGHT | wxTOP, 14);
  column->Add(note_, 0, wxLEFT | wxRIGHT | wxTOP, 14);
  column->Add(cancel, 0, wxALIGN_CENTER | wxALL, 14);
  SetSizerAndFit(column);
  SetMinSize(wxSize(300, -1));
  Fit();
  CentreOnParent();

  Bind(wxEVT_TIMER, &calc_stats_dialog::OnTimer, this);
  Bind(wxEVT_BUTTON, &calc_stats_dialog::OnCancel, this, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, &calc_stats_dialog::OnClose, this);
  // This first call runs before ShowModal, so IsModal is false and a count that has already ended
  // cannot close the dialog here. The timer started next calls Refresh_ again, and that call
  // closes it.
  Refresh_();
  timer_.Start(refresh_ms);
}

void calc_stats_dialog::Refresh_() {
  const totals_progress p = totals_.progress();
  if (p.count != count_) {
    // Another count took this one's place; this one will publish nothing.
    timer_.Stop();
    if (IsModal()) EndModal(wxID_OK);
    return;
  }
  files_->SetLabel(running_files_text(p.running.files, p.running.bytes));
  size_->SetLabel(running_size_text(p.running.files, p.running.bytes));
  // Showing or hiding the note changes the height the sizer needs, so the dialog is fitted again,
  // but only when the note really changes.
  if (note_->IsShown() != p.system_state_note) {
    note_->Show(p.system_state_note);
    Fit();
  }
  if (p.complete || p.ended) {
    timer_.Stop();
    totals_.acknowledge(count_);
    if (IsModal()) EndModal(wxID_OK);
  }
}

void calc_stats_dialog::OnTimer(wxTimerEvent&) { Refresh_(); }

void calc_stats_dialog::OnCancel(wxCommandEvent&) {
  timer_.Stop();
  totals_.cancel();
  EndModal(wxID_CANCEL);
}

void calc_stats_dialog::OnClose(wxCloseEvent&) {
  timer_.Stop();
  totals_.cancel();
  EndModal(wxID_CANCEL);
}

}  // namespace qr::desktop
