#include "monitor/progress_window.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/wupdlock.h>

#include "monitor/engine_connection.h"
#include "monitor/job_end_notice.h"
#include "monitor/message_box.h"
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
constexpr int value_width = 340;
constexpr int value_min_width = 90;
// The marker the engine leaves in the service's program folder after restoring the program
// database; the service moves the database in place at its next start.
constexpr char database_marker[] = "CtlFile";
const wxColour disc_bar_colour(0, 255, 0);

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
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

class progress_window : public wxDialog {
 public:
  explicit progress_window(engine_connection& engine);
  ~progress_window() override { timer_.Stop(); }
  // No poll runs after this; the window goes at the loop's next idle time.
  void discard() {
    timer_.Stop();
    Destroy();
  }

 private:
  wxStaticText* value(wxWindow* parent, long style = 0);
  void build();
  void poll();
  void show_display();
  void show_end(const job_end_report& end);
  void set_text(wxControl* control, const std::string& text);
  void set_shortened(wxStaticText* control, std::string& shown, const std::string& text);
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
  std::string file_shown_, device_shown_;

  wxStaticText *selected_files_, *selected_bytes_, *processed_files_, *processed_bytes_;
  wxStaticText *skipped_files_, *skipped_bytes_, *file_, *file_size_, *status_text_;
  wxStaticText *device_, *speed_, *elapsed_, *remaining_label_, *remaining_, *estimated_;
  wxStaticText *operation_label_, *percent_, *disc_label_, *disc_percent_, *waiting_;
  shaded_progress_bar *overall_bar_, *disc_bar_;
  wxButton *stop_, *pause_, *resume_, *close_;
};

bool shows_no_progress(engine_connection& engine) {
  _QR_JOBINFO job{};
  return engine.client().JobGetInfo(job) == control::s_ok && job.showProgress == 0;
}

progress_window::progress_window(engine_connection& engine)
    : wxDialog(nullptr, wxID_ANY, progress_title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxMINIMIZE_BOX | wxSYSTEM_MENU),
      engine_(engine),
      model_(memory, shows_no_progress(engine), engine.disc_mode(), now_seconds()) {
  build();
  if (!first_window && !last_place.IsEmpty()) Move(last_place.GetPosition());
  disc_bar_->SetBarColour(disc_bar_colour);
  show_display();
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

wxStaticText* progress_window::value(wxWindow* parent, long style) {
  // Wide enough for the longest figure, so that no text runs into its neighbour.
  auto* field = new wxStaticText(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, style);
  field->SetMinSize(wxSize(value_min_width, -1));
  return field;
}

void progress_window::build() {
  auto* column = new wxBoxSizer(wxVERTICAL);

  // The totals: selected and processed files and bytes, and what was skipped.
  auto* totals = new wxBoxSizer(wxHORIZONTAL);
  auto counts = [&](const char* title, wxStaticText*& files, wxStaticText*& bytes) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
    auto* grid = new wxFlexGridSizer(2, 4, 12);
    grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, "Files:"));
    grid->Add(files = value(box->GetStaticBox()));
    grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, "Bytes:"));
    grid->Add(bytes = value(box->GetStaticBox()));
    files->SetMinSize(wxSize(110, -1));
    box->Add(grid, 1, wxALL | wxEXPAND, 4);
    totals->Add(box, 1, wxRIGHT | wxEXPAND, 6);
  };
  counts("Selected:", selected_files_, selected_bytes_);
  counts("Processed:", processed_files_, processed_bytes_);
  column->Add(totals, 0, wxALL | wxEXPAND, 8);
  auto* skipped = new wxBoxSizer(wxHORIZONTAL);
  skipped->Add(new wxStaticText(this, wxID_ANY, "Skipped Files:"), 0, wxRIGHT, 8);
  skipped->Add(skipped_files_ = value(this), 0, wxRIGHT, 24);
  skipped->Add(new wxStaticText(this, wxID_ANY, "Bytes:"), 0, wxRIGHT, 8);
  skipped->Add(skipped_bytes_ = value(this));
  skipped_files_->SetMinSize(wxSize(80, -1));
  column->Add(skipped, 0, wxLEFT | wxRIGHT, 12);

  // The current state of the job.
  auto* current = new wxStaticBoxSizer(wxVERTICAL, this, "Current Status");
  wxWindow* in = current->GetStaticBox();
  auto* grid = new wxFlexGridSizer(2, 4, 10);
  auto row = [&](const char* label, wxStaticText*& field, long style = 0) {
    grid->Add(new wxStaticText(in, wxID_ANY, label));
    grid->Add(field = value(in, style));
  };
  row("File:", file_, wxST_NO_AUTORESIZE);
  file_->SetMinSize(wxSize(value_width, -1));
  row("Size:", file_size_);
  row("Status:", status_text_);
  row("Device:", device_, wxST_NO_AUTORESIZE);
  device_->SetMinSize(wxSize(value_width, -1));
  row("Speed:", speed_);
  row("Elapsed Time:", elapsed_);
  grid->Add(remaining_label_ = new wxStaticText(in, wxID_ANY, "Time Remaining:"));
  auto* left = new wxBoxSizer(wxHORIZONTAL);
  left->Add(remaining_ = value(in), 0, wxRIGHT, 6);
  left->Add(estimated_ = new wxStaticText(in, wxID_ANY, "(estimated)"));
  grid->Add(left);
  current->Add(grid, 0, wxALL, 6);
  column->Add(current, 0, wxALL | wxEXPAND, 8);

  // The bars: the overall one and the disc's, which shows only while a disc is written.
  auto* bars = new wxFlexGridSizer(3, 4, 8);
  bars->AddGrowableCol(1);
  bars->Add(operation_label_ = new wxStaticText(this, wxID_ANY, progress_label), 0,
            wxALIGN_CENTER_VERTICAL);
  bars->Add(overall_bar_ = new shaded_progress_bar(this, wxID_ANY, wxSize(300, 18)), 1,
            wxEXPAND);
  bars->Add(percent_ = value(this), 0, wxALIGN_CENTER_VERTICAL);
  percent_->SetMinSize(wxSize(40, -1));
  bars->Add(disc_label_ = new wxStaticText(this, wxID_ANY, progress_label), 0,
            wxALIGN_CENTER_VERTICAL);
  bars->Add(disc_bar_ = new shaded_progress_bar(this, wxID_ANY, wxSize(300, 18)), 1, wxEXPAND);
  bars->Add(disc_percent_ = value(this), 0, wxALIGN_CENTER_VERTICAL);
  column->Add(bars, 0, wxLEFT | wxRIGHT | wxEXPAND, 12);
  column->Add(waiting_ = new wxStaticText(this, wxID_ANY, waiting_for_totals_text), 0,
              wxLEFT | wxTOP, 12);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(stop_ = new wxButton(this, wxID_ANY, "&Stop"), 0, wxRIGHT, 6);
  buttons->Add(pause_ = new wxButton(this, wxID_ANY, "&Pause"), 0, wxRIGHT, 6);
  buttons->Add(resume_ = new wxButton(this, wxID_ANY, "&Resume"));
  buttons->AddStretchSpacer();
  buttons->Add(close_ = new wxButton(this, wxID_ANY, hide_progress_label));
  column->Add(buttons, 0, wxALL | wxEXPAND, 12);
  SetSizerAndFit(column);

  stop_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_stop(); });
  pause_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_pause(); });
  resume_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_resume(); });
  close_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { hide_or_close(); });
  SetEscapeId(wxID_NONE);
}

void progress_window::set_text(wxControl* control, const std::string& text) {
  const wxString shown = wxString::FromUTF8(text);
  if (control->GetLabel() == shown) return;
  control->SetLabel(shown);
  control->Refresh();
}

void progress_window::set_shortened(wxStaticText* control, std::string& shown,
                                    const std::string& text) {
  if (shown == text) return;
  shown = text;
  wxClientDC dc(control);
  dc.SetFont(control->GetFont());
  control->SetLabel(wxControl::Ellipsize(wxString::FromUTF8(text), dc, wxELLIPSIZE_MIDDLE,
                                         control->GetSize().x));
  control->Refresh();
}

void progress_window::show_display() {
  const progress_display& d = model_.display();
  // Parts shown and hidden together, without drawing in between.
  const bool layout = d.disc_shown != disc_bar_->IsShown() ||
                      d.waiting_shown != waiting_->IsShown() ||
                      d.overall_bar_shown != overall_bar_->IsShown() ||
                      d.remaining_label_shown != remaining_label_->IsShown();
  if (layout) {
    wxWindowUpdateLocker frozen(this);
    disc_label_->Show(d.disc_shown);
    disc_bar_->Show(d.disc_shown);
    disc_percent_->Show(d.disc_shown);
    waiting_->Show(d.waiting_shown);
    overall_bar_->Show(d.overall_bar_shown);
    remaining_label_->Show(d.remaining_label_shown);
    Layout();
  }
  if (GetTitle() != wxString::FromUTF8(d.caption)) SetTitle(wxString::FromUTF8(d.caption));
  set_text(selected_files_, d.selected_files);
  set_text(selected_bytes_, d.selected_bytes);
  set_text(processed_files_, d.processed_files);
  set_text(processed_bytes_, d.processed_bytes);
  set_text(skipped_files_, d.skipped_files);
  set_text(skipped_bytes_, d.skipped_bytes);
  set_shortened(file_, file_shown_, d.file);
  set_text(file_size_, d.file_size);
  set_text(status_text_, d.status);
  set_shortened(device_, device_shown_, d.device);
  set_text(speed_, d.speed);
  set_text(elapsed_, d.elapsed);
  set_text(remaining_, d.remaining);
  set_text(percent_, d.percent);
  set_text(operation_label_, d.operation_label);
  set_text(disc_label_, d.disc_label);
  set_text(disc_percent_, d.disc_percent);
  set_text(close_, d.close_label);
  overall_bar_->SetValue(d.overall_bar);
  disc_bar_->SetValue(d.disc_bar);
  stop_->Enable(d.stop_enabled);
  pause_->Enable(d.pause_enabled);
  resume_->Enable(d.resume_enabled);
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
  const auto end = model_.tick(status_, disc_mode, disc ? &*disc : nullptr, now_seconds(),
                               database_waits_for_restart);
  show_display();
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
  message_box::show(end.text, button_set::ok, false, {});
}

void progress_window::press_stop() {
  if (model_.begin_stop()) send(stop_suspend);
  show_display();
  const std::optional<stop_mode> choice = ask_stop_choice(this);
  if (choice) send(*choice);
  // Resumed, so that a stop takes effect or the job simply goes on.
  send(model_.end_stop());
  show_display();
}

void progress_window::press_pause() {
  send(model_.pause());
  show_display();
}

void progress_window::press_resume() {
  send(model_.resume(now_seconds()));
  show_display();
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
