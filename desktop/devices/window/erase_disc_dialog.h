#pragma once
// "Erase Disc": erases the rewritable disc in one CD/DVD drive through the desktop's own
// disc object (erase_flow.h). Start reads the Quick/Full choice (neither chosen means a full
// erase), checks the drive and starts the erase; a 100 ms timer then follows the library's
// status until the erase's completion event is set, the disc is ejected and the button
// becomes "Ok". With no disc in the drive the request to insert one comes back every 5
// seconds on a timer, so the window stays responsive. Escape or the close box end it with
// Cancel at any time (an erase then goes on unobserved).
//
// Ends with OK after a successful or abandoned erase, with Cancel when the library reported
// the erase as failed.

#include <wx/dialog.h>
#include <wx/timer.h>

#include <string>

#include "desktop/devices/erase_flow.h"

class wxButton;
class wxRadioButton;
class wxStaticText;

namespace qr::desktop::devices {

inline constexpr int poll_period_ms = 100;
inline constexpr int insert_wait_ms = 5000;

class erase_disc_dialog : public wxDialog {
 public:
  static constexpr int start_id = 1;
  static constexpr int status_id = 1861;
  static constexpr int quick_id = 1880;
  static constexpr int full_id = 1881;
  static constexpr int drive_label_id = 1882;

  // `drive`: the disc library's drive number; `disc`: the disc object it goes through;
  // `drive_name`: the drive as the device list names it, shown above the choice.
  erase_disc_dialog(wxWindow* parent, int drive, disc_access& disc,
                    const std::string& drive_name = {});

  // The Start / Ok button, as a press would.
  void press();
  wxButton* button() const { return button_; }
  wxString status() const;
  wxRadioButton* quick() const { return quick_; }
  wxRadioButton* full() const { return full_; }
  bool insert_wait_running() const { return insert_timer_.IsRunning(); }

 private:
  void handle(erase_step step);
  void on_poll(wxTimerEvent& event);
  void on_insert_wait(wxTimerEvent& event);
  void finish(int code);

  erase_flow flow_;
  bool started_ = false;
  bool failed_ = false;
  wxButton* button_;
  wxStaticText* status_;
  wxRadioButton *quick_, *full_;
  wxTimer poll_timer_, insert_timer_;
};

}  // namespace qr::desktop::devices
