#pragma once
// Quorkeeper's application object: start-up (one program per user, options and filter lists,
// the tray and the engine connection, the catalogue and selection tables, the frame and its
// views) and shutdown. The program-wide state it fills is desktop_state; the frame is
// main_frame; the views and dialogs are the program's parts (main_view.h).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/docview.h>
#include "desktop/controls/modal_dialogs.h"
#include "platform/registry/write_batch.h"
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
  bool close_frame();
  // Whether an end was asked for before the frame came: then the program ends at once with
  // status 0 (true), else OnInit fails (false).
  bool end_asked_before_frame();
  std::vector<std::string> arguments() const;

  sync::semaphore single_;
  bool another_instance_ = false;
  // The command line names a job: it runs without a window, beside a desktop the user may
  // have open, and ends.
  bool command_line_job_ = false;
  bool tables_open_ = false;
  int command_line_status_ = -1;  // a command-line job's exit status, once it was handled
  int run_status_ = 0;            // the program's exit status, once its loop has ended
  wxDocManager* documents_ = nullptr;
  main_frame* frame_ = nullptr;
  bool frame_ready_ = false;
  // A termination request ends what is open, innermost first, then closes the frame as Exit
  // does.
  end_request_watch end_watch_{[this] { return close_frame(); }};
  // What the program stores as it ends (the frame's placement and menus' state, the views',
  // the options) goes into the user's settings file at once, in one write.
  std::optional<reg::write_batch> end_writes_;
};

}  // namespace qr::desktop
