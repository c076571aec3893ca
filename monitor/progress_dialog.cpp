#include "monitor/progress_dialog.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/wupdlock.h>

#include "desktop/controls/command_buttons.h"
#include "monitor/progress_texts.h"
#include "monitor/tray_widgets.h"

namespace qr::monitor {
namespace {

constexpr int value_width = 340;
constexpr int value_min_width = 90;

}  // namespace

progress_dialog::progress_dialog()
    : wxDialog(nullptr, wxID_ANY, progress_title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxMINIMIZE_BOX | wxSYSTEM_MENU) {
  build();
}

wxStaticText* progress_dialog::value(wxWindow* parent, long style) {
  // Wide enough for the longest figure, so that no text runs into its neighbour.
  auto* field = new wxStaticText(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, style);
  field->SetMinSize(wxSize(value_min_width, -1));
  if ((style & wxST_NO_AUTORESIZE) == 0) sized_to_text_.push_back(field);
  return field;
}

bool progress_dialog::text_outgrown() const {
  for (const wxStaticText* field : sized_to_text_)
    if (field->IsShown() && field->GetSize().x < field->GetBestSize().x) return true;
  return false;
}

void progress_dialog::build() {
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
  // The row keeps its place when an operation counts nothing it skips (an import).
  auto* skipped = new wxBoxSizer(wxHORIZONTAL);
  auto* skipped_label = new wxStaticText(this, wxID_ANY, "Skipped Files:");
  skipped->Add(skipped_label, 0, wxRIGHT | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 8);
  skipped->Add(skipped_files_ = value(this), 0, wxRIGHT | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 24);
  auto* bytes_label = new wxStaticText(this, wxID_ANY, "Bytes:");
  skipped->Add(bytes_label, 0, wxRIGHT | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 8);
  skipped->Add(skipped_bytes_ = value(this), 0, wxRESERVE_SPACE_EVEN_IF_HIDDEN);
  skipped_files_->SetMinSize(wxSize(80, -1));
  skipped_row_ = {skipped_label, skipped_files_, bytes_label, skipped_bytes_};
  column->Add(skipped, 0, wxLEFT | wxRIGHT, 12);

  // The current state of the job.
  auto* current = new wxStaticBoxSizer(wxVERTICAL, this, "Current Status");
  wxWindow* in = current->GetStaticBox();
  auto* grid = new wxFlexGridSizer(2, 4, 10);
  // Each figure takes the column's whole width, that of the file's: a longer figure shows
  // whole without moving anything.
  auto row = [&](const char* label, wxStaticText*& field, long style = 0) {
    grid->Add(new wxStaticText(in, wxID_ANY, label));
    grid->Add(field = value(in, style), 0, wxEXPAND);
  };
  row("File:", file_, wxST_NO_AUTORESIZE);
  file_->SetMinSize(wxSize(value_width, -1));
  row("Size:", file_size_);
  row("Status:", status_text_);
  row("Device:", device_, wxST_NO_AUTORESIZE);
  device_->SetMinSize(wxSize(value_width, -1));
  row("Speed:", speed_);
  row("Elapsed Time:", elapsed_);
  // The time left's row keeps its place when an operation has none, as the waiting text does.
  grid->Add(remaining_label_ = new wxStaticText(in, wxID_ANY, "Time Remaining:"), 0,
            wxRESERVE_SPACE_EVEN_IF_HIDDEN);
  auto* left = new wxBoxSizer(wxHORIZONTAL);
  left->Add(remaining_ = value(in), 0, wxRIGHT | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 6);
  left->Add(estimated_ = new wxStaticText(in, wxID_ANY, "(estimated)"), 0,
            wxRESERVE_SPACE_EVEN_IF_HIDDEN);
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
  // The waiting text's place stays when it goes: the window keeps its height when the totals
  // come, and the buttons stay where they were.
  column->Add(waiting_ = new wxStaticText(this, wxID_ANY, waiting_for_totals_text), 0,
              wxLEFT | wxTOP | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 12);

  // The theme's pictures of the four commands, by their icon names.
  const auto button = [this](const char* caption, const char* icon) {
    return desktop::make_command_button(this, wxID_ANY, caption, wxArtID(icon), "", wxSize(),
                                        desktop::progress_shade);
  };
  stop_ = button("&Stop", "process-stop");
  pause_ = button("&Pause", "media-playback-pause");
  resume_ = button("&Resume", "media-playback-start");
  close_ = button(hide_progress_label, "go-down");
  column->Add(desktop::command_button_row({close_}, {stop_, pause_, resume_}), 0, wxALL | wxEXPAND,
              FromDIP(desktop::window_edge));
  SetSizerAndFit(column);
  SetEscapeId(wxID_NONE);
}

void progress_dialog::set_text(wxControl* control, const std::string& text) {
  const wxString shown = wxString::FromUTF8(text);
  if (control->GetLabel() == shown) return;
  control->SetLabel(shown);
  control->Refresh();
}

void progress_dialog::set_shortened(wxStaticText* control, std::string& shown,
                                    const std::string& text) {
  if (shown == text) return;
  shown = text;
  show_path_text(control, text);
}

void progress_dialog::show_display(const progress_display& d) {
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

  // Parts shown and hidden together, without drawing in between, once the texts are in place:
  // the layout reads their widths.
  const bool parts = d.disc_shown != disc_bar_->IsShown() ||
                     d.waiting_shown != waiting_->IsShown() ||
                     d.overall_bar_shown != overall_bar_->IsShown() ||
                     d.skipped_shown != skipped_files_->IsShown() ||
                     d.remaining_label_shown != remaining_label_->IsShown() ||
                     estimate_shown(d) != estimated_->IsShown();
  if (!parts && !text_outgrown()) return;
  wxWindowUpdateLocker frozen(this);
  disc_label_->Show(d.disc_shown);
  disc_bar_->Show(d.disc_shown);
  disc_percent_->Show(d.disc_shown);
  waiting_->Show(d.waiting_shown);
  overall_bar_->Show(d.overall_bar_shown);
  // The bar's label names the bar: it goes with it.
  operation_label_->Show(d.overall_bar_shown);
  for (wxWindow* w : skipped_row_) w->Show(d.skipped_shown);
  remaining_label_->Show(d.remaining_label_shown);
  remaining_->Show(d.remaining_label_shown);
  estimated_->Show(estimate_shown(d));
  // The window takes the size of what shows: kept at its first size, the rows added (the
  // disc bar) squeezed the buttons to slivers, and a figure grown longer was cut.
  GetSizer()->SetSizeHints(this);
}

}  // namespace qr::monitor
