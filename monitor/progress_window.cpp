#include "monitor/progress_window.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include <wx/button.h>
#include <wx/timer.h>

#include "monitor/engine_connection.h"
#include "monitor/job_end_notice.h"
#include "monitor/message_box.h"
#include "monitor/progress_dialog.h"
#include "monitor/progress_model.h"
#include "monitor/progress_texts.h"
#include "monitor/stop_dialog.h"
#include "monitor/tray_widgets.h"
#include "platform/fs/special_folders.h"

namespace qr::monitor {
namespace {

constexpr int poll_interval_ms = 100;
constexpr int notice_seconds = 3;
constexpr int notice_size = 150;
// The marker the engine leaves in the service's program folder after restoring the program
// database; the service moves the database in place at its next start.
constexpr char database_marker[] = "CtlFile";
const wxColour disc_bar_colour(0, 255, 0);

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool database_waits_for_restart() {
  return std::ifstream(fs::program_folder_host() + "/" + database_marker).good();
}

// What outlives one window.
progress_memory memory;
bool first_window = true;
wxRect last_place;

class progress_window : public progress_dialog {
 public:
  explicit progress_window(engine_connection& engine);
  ~progress_window() override { timer_.Stop(); }
  // No poll runs after this; the window goes at the loop's next idle time.
  void discard() {
    timer_.Stop();
    Destroy();
  }

 private:
  void poll();
  void show_end(const job_end_report& end);
  void press_stop();
  void press_pause();
  void press_resume();
  void hide_or_close();
  void send(stop_mode mode) { engine_.client().JobStop(mode); }

  engine_connection& engine_;
  progress_model model_;
  wxTimer timer_;
  bool busy_ = false;
  _QR_JOBSTATUS status_{};
};

bool shows_no_progress(engine_connection& engine) {
  _QR_JOBINFO job{};
  return engine.client().JobGetInfo(job) == control::s_ok && job.showProgress == 0;
}

progress_window::progress_window(engine_connection& engine)
    : engine_(engine),
      model_(memory, shows_no_progress(engine), engine.disc_mode(), now_ms()) {
  if (!first_window && !last_place.IsEmpty()) Move(last_place.GetPosition());
  disc_bar().SetBarColour(disc_bar_colour);
  show_display(model_.display());
  stop_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_stop(); });
  pause_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_pause(); });
  resume_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_resume(); });
  close_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { hide_or_close(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (e.CanVeto()) {
      e.Veto();
      hide_or_close();
    } else {
      Destroy();
    }
  });
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
  timer_.Start(poll_interval_ms);
  Show();
  Raise();
  first_window = false;
}

void progress_window::poll() {
  // A poll that waits on the service or on a box does not start another.
  if (busy_ || !model_.polling()) return;
  busy_ = true;
  // A failed call leaves the record as it was: the window keeps its last figures.
  engine_.client().JobGetStatus(status_);
  const int disc_mode = engine_.disc_mode();
  std::optional<_QRCD_STATUS> disc;
  if (disc_mode > 0) {
    disc.emplace();
    if (engine_.client().CdGetStatus(*disc) != control::s_ok) disc.reset();
  }
  const auto end = model_.tick(status_, disc_mode, disc ? &*disc : nullptr, now_ms(),
                               database_waits_for_restart);
  show_display(model_.display());
  if (end) show_end(*end);
  busy_ = false;
}

void progress_window::show_end(const job_end_report& end) {
  timer_.Stop();
  if (end.database_reminder) message_box::show(database_restart_text, button_set::ok, true, {});
  if (end.system_restart_first) message_box::show(system_restart_text, button_set::ok, true, {});
  if (end.notice) job_end_notice::raise(end.text, end.notice_kind, notice_seconds, notice_size,
                                        notice_size);
  if (end.close_window) {
    hide_or_close();
    return;
  }
  // A job that failed or was stopped says so with a warning, as its notice does.
  message_box::show(end.text, button_set::ok, false, {},
                    end.notice_kind == 0 ? box_icon::information : box_icon::warning);
}

void progress_window::press_stop() {
  if (model_.begin_stop(now_ms())) send(stop_suspend);
  show_display(model_.display());
  const std::optional<stop_mode> choice = ask_stop_choice(this);
  if (choice) send(*choice);
  // Resumed, so that a stop takes effect or the job simply goes on.
  send(model_.end_stop(now_ms()));
  show_display(model_.display());
}

void progress_window::press_pause() {
  send(model_.pause(now_ms()));
  show_display(model_.display());
}

void progress_window::press_resume() {
  send(model_.resume(now_ms()));
  show_display(model_.display());
}

void progress_window::hide_or_close() {
  last_place = GetScreenRect();
  if (model_.display().close_label == hide_progress_label) {
    Iconize(true);
    return;
  }
  Hide();
}

progress_window* current = nullptr;

}  // namespace

void open_progress_window(engine_connection& engine) {
  close_progress_window();
  current = new progress_window(engine);
}

void close_progress_window() {
  if (current == nullptr) return;
  current->discard();
  current = nullptr;
}

int32_t shown_operation() { return memory.shown_operation; }

}  // namespace qr::monitor
