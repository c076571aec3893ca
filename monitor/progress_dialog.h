#pragma once
// The progress window's controls and their layout: the totals, the current status, the bars,
// the waiting text and the four buttons, and how one progress_display is put on them. The
// window that polls the job (progress_window.cpp) is built on it; a test builds it alone to
// look at its layout for a given display.

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "desktop/controls/flat_button.h"
#include "monitor/progress_model.h"

class wxControl;
class wxStaticText;

namespace qr::monitor {

class shaded_progress_bar;

class progress_dialog : public wxDialog {
 public:
  progress_dialog();

  // Puts `d` on the controls; texts are set only when they change. Parts shown or hidden, and
  // a figure grown longer than its field, resize the window to its content, so no control is
  // ever squeezed; the waiting text and the time left keep their places while hidden.
  void show_display(const progress_display& d);

  desktop::CShadedButton* stop_button() const { return stop_; }
  desktop::CShadedButton* pause_button() const { return pause_; }
  desktop::CShadedButton* resume_button() const { return resume_; }
  desktop::CShadedButton* close_button() const { return close_; }
  wxStaticText* waiting_text() const { return waiting_; }
  wxStaticText* estimated_text() const { return estimated_; }
  wxStaticText* skipped_files_text() const { return skipped_files_; }
  wxStaticText* operation_label() const { return operation_label_; }
  shaded_progress_bar& disc_bar() { return *disc_bar_; }

 private:
  wxStaticText* value(wxWindow* parent, long style = 0);
  // Whether a field that takes the width of its text is narrower than the text.
  bool text_outgrown() const;
  void build();
  void set_text(wxControl* control, const std::string& text);
  void set_shortened(wxStaticText* control, std::string& shown, const std::string& text);

  std::string file_shown_, device_shown_;
  std::vector<wxStaticText*> sized_to_text_;
  std::vector<wxWindow*> skipped_row_;  // its labels and figures
  wxStaticText *selected_files_, *selected_bytes_, *processed_files_, *processed_bytes_;
  wxStaticText *skipped_files_, *skipped_bytes_, *file_, *file_size_, *status_text_;
  wxStaticText *device_, *speed_, *elapsed_, *remaining_label_, *remaining_, *estimated_;
  wxStaticText *operation_label_, *percent_, *disc_label_, *disc_percent_, *waiting_;
  shaded_progress_bar *overall_bar_, *disc_bar_;
  desktop::CShadedButton *stop_, *pause_, *resume_, *close_;
};

}  // namespace qr::monitor
