// The smoke program: shows its frame and tray icon until it is closed or sent SIGTERM, which
// closes it the ordinary way (so a sanitizer build checks its memory at exit).

#include <signal.h>

#include <atomic>

#include <wx/app.h>
#include <wx/timer.h>

#include "desktop/smoke/smoke_frame.h"

namespace {

std::atomic<bool> asked_to_end{false};

void on_terminate(int) { asked_to_end = true; }

class smoke_app : public wxApp {
 public:
  bool OnInit() override {
    ::signal(SIGTERM, on_terminate);
    auto* frame = new qr::desktop::smoke_frame();
    frame->Show();
    watch_.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) {
      if (asked_to_end) frame->Close(true);
    });
    watch_.Start(100);
    return true;
  }
  int OnExit() override {
    watch_.Stop();
    return wxApp::OnExit();
  }

 private:
  wxTimer watch_;
};

}  // namespace

wxIMPLEMENT_APP(smoke_app);
