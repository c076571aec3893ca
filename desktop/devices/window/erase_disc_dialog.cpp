/*
 * Runs the erase of a disc as a dialog: a button press starts the flow object, and each step it
 * returns goes to one handler, which shows a message and ends, asks the user and tries again, or
 * starts a timer. One timer waits for a disc to be inserted and the other polls a running erase,
 * so control returns to the event loop in between. The button first starts the erase and, once
 * polling has seen its end, closes the dialog with the result.
 */
#include "desktop/devices/window/erase_disc_dialog.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/controls/window_spacing.h"
#include "desktop/devices/device_texts.h"
#include "desktop/devices/window/device_message.h"

namespace qr::desktop::devices {
namespace {

constexpr int progress_id = 1862;

// One poll at a time in the whole program: a poll that shows a box must not be entered again
// by the next tick.
bool& polling() {
  static bool busy = false;
  return busy;
}

}  // namespace

erase_disc_dialog::erase_disc_dialog(wxWindow* parent, int drive, disc_access& disc,
                                     const std::string& drive_name)
    : wxDialog(parent, wxID_ANY, text::erase_caption),
      flow_(disc, drive),
      poll_timer_(this),
      insert_timer_(this) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  if (!drive_name.empty())
    sizer->Add(new wxStaticText(this, drive_label_id, "Drive: " + wxString::FromUTF8(drive_name)),
               0, wxLEFT | wxRIGHT | wxTOP, FromDIP(window_edge));
  // Neither radio is chosen at first: Start then erases fully. A GTK radio group always has
  // one member on, so a hidden first member holds the group's "none".
  auto* none = new wxRadioButton(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 wxRB_GROUP);
  quick_ = new wxRadioButton(this, quick_id, "Quick Erase");
  full_ = new wxRadioButton(this, full_id, "Full Erase");
  none->SetValue(true);
  none->Hide();
  sizer->Add(quick_, 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(window_edge));
  sizer->Add(full_, 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(window_edge));
  auto* progress = new wxGauge(this, progress_id, 100);
  progress->Hide();  // the library reports no progress of an erase
  sizer->Add(progress, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(window_edge));
  auto* status_row = new wxBoxSizer(wxHORIZONTAL);
  status_row->Add(new wxStaticText(this, wxID_ANY, "Status:"), 0, wxRIGHT, FromDIP(6));
  status_ = new wxStaticText(this, status_id, "", wxDefaultPosition, FromDIP(wxSize(260, -1)),
                             wxST_NO_AUTORESIZE);
  status_row->Add(status_, 1);
  sizer->Add(status_row, 0, wxEXPAND | wxALL, FromDIP(window_edge));
  button_ = new wxButton(this, start_id, "Start");
  sizer->Add(button_, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, FromDIP(window_edge));
  SetSizerAndFit(sizer);

  button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press(); });
  // Both timers send the same event type to this window, so each handler is bound to its own
  // timer's id; without the ids a poll tick could run the insert wait's check.
  Bind(wxEVT_TIMER, &erase_disc_dialog::on_poll, this, poll_timer_.GetId());
  Bind(wxEVT_TIMER, &erase_disc_dialog::on_insert_wait, this, insert_timer_.GetId());
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { finish(wxID_CANCEL); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE)
      finish(wxID_CANCEL);
    else
      e.Skip();
  });
  CentreOnParent();
}

wxString erase_disc_dialog::status() const { return status_->GetLabel(); }

void erase_disc_dialog::press() {
  // The button stays disabled from the first press until on_poll sees the erase end, so a second
  // click means that failed_ already holds the result.
  if (started_) {
    finish(failed_ ? wxID_CANCEL : wxID_OK);
    return;
  }
  started_ = true;
  button_->Disable();
  // The kind of erase is taken now: choosing another while it runs would change nothing.
  quick_->Disable();
  full_->Disable();
  status_->SetLabel(text::checking_drive);
  handle(flow_.start(quick_->GetValue()));
}

// Acts on one step of the flow. A retry after not_erasable checks at once and handles the new step
// one call deeper, while insert_disc returns to the event loop and comes back through
// on_insert_wait. Paths that got no erase running end with OK; Cancel stands for a failed erase or
// a closed window.
void erase_disc_dialog::handle(erase_step step) {
  switch (step) {
    case erase_step::open_failed:
      tell(this, with_refusal(text::cannot_open_drive, flow_.refusal()));
      finish(wxID_OK);
      return;
    case erase_step::insert_disc:
      if (tell(this, text::insert_disc, wxOK | wxCANCEL | wxICON_INFORMATION) == wxID_OK)
        insert_timer_.StartOnce(insert_wait_ms);
      else
        finish(wxID_OK);
      return;
    case erase_step::not_erasable:
      if (ask_retry(this, flow_.text())) {
        status_->SetLabel(text::checking_drive);
        handle(flow_.check());
      } else {
        finish(wxID_OK);
      }
      return;
    case erase_step::erase_refused:
      tell(this, with_refusal(text::not_erased, flow_.refusal()));
      finish(wxID_OK);
      return;
    case erase_step::no_status:
      tell(this, text::no_disc_status);
      finish(wxID_OK);
      return;
    case erase_step::erasing:
      poll_timer_.Start(poll_period_ms);
      return;
  }
}

void erase_disc_dialog::on_insert_wait(wxTimerEvent&) {
  status_->SetLabel(text::checking_drive);
  handle(flow_.check());
}

void erase_disc_dialog::on_poll(wxTimerEvent&) {
  if (polling()) return;
  polling() = true;
  const erase_flow::progress p = flow_.poll();
  status_->SetLabel(wxString::FromUTF8(p.status));
  if (p.finished) {
    // The erase is over, so no further tick may ask the flow for progress. failed_ then decides
    // which code the next press() ends with.
    poll_timer_.Stop();
    failed_ = p.failed;
    button_->SetLabel("Ok");
    button_->Enable();
  }
  polling() = false;
}

// Both timers must stop here: a dialog that is not modal is merely hidden and lives on, and a
// pending insert wait would check the drive again from the hidden window. EndModal is valid during
// a modal run alone, hence the other branch.
void erase_disc_dialog::finish(int code) {
  poll_timer_.Stop();
  insert_timer_.Stop();
  if (IsModal())
    EndModal(code);
  else {
    SetReturnCode(code);
    Hide();
  }
}

}  // namespace qr::desktop::devices
