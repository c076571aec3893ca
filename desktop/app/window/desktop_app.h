#pragma once
// Quorkeeper's application object: start-up (one program per user, options and filter lists,
// the tray and the engine connection, the catalogue and selection tables, the frame and its
// views) and shutdown. The program-wide state it fills is desktop_state; the frame is
// main_frame; the views and dialogs are the program's parts (main_view.h).

#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/timer.h>

#include "platform/sync/semaphore.h"

namespace qr::desktop {

class main_frame;

class desktop_app : public wxApp {
 public:
  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;

  main_frame* frame() const { return frame_; }

 private:
  bool start();
  std::vector<std::string> arguments() const;

  sync::semaphore single_;
  bool another_instance_ = false;
  // The command line names a job: it runs without a window, beside a desktop the user may
  // have open, and ends.
  bool command_line_job_ = false;
  bool tables_open_ = false;
  int command_line_status_ = -1;  // a command-line job's exit status, once it was handled
  wxDocManager* documents_ = nullptr;
  main_frame* frame_ = nullptr;
  wxTimer end_watch_;  // a termination request closes the frame as Exit does
};

}  // namespace qr::desktop
