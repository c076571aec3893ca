#pragma once
// The job-end notice: a small borderless window that stays on top, rises out of the bottom
// edge of the work area at its right, shows the job's outcome for a few seconds (a click
// sends it away at once), sinks back and goes. Notices open at the same time stand side by
// side, each further one 10 pixels more to the left. The window is its own owner: it deletes
// itself once it has sunk. Its title is its text, which no title bar shows.

#include <string>

#include <wx/frame.h>
#include <wx/timer.h>

#include "monitor/gradient_painter.h"
#include "monitor/notice_motion.h"

namespace qr::monitor {

enum notice_kind : int { notice_normal = 0, notice_error = 1 };

class job_end_notice : public wxFrame {
 public:
  // Opens a notice of `width` by `height` pixels; it goes by itself.
  static void raise(const std::string& text, int kind, int seconds, int width = 150,
                    int height = 150);
  // Notices whose windows exist.
  static int open_notices();

  ~job_end_notice() override;

 private:
  job_end_notice(const std::string& text, int kind, int seconds, const notice_rect& place);
  void tick();
  void paint();

  std::string text_;
  int kind_;
  notice_rect place_;
  notice_motion motion_;
  gradient_painter background_;
  wxTimer timer_;
};

}  // namespace qr::monitor
