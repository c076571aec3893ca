#pragma once
// The tray's drawn widgets as windows: a pixel buffer shown as a bitmap, and the shaded
// progress bar of the progress window. What they paint comes from gradient_painter.h and
// shaded_bar.h.

#include <wx/bitmap.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <string>

#include "monitor/pixel_image.h"
#include "monitor/shaded_bar.h"

namespace qr::monitor {

wxBitmap to_bitmap(const pixel_image& image);
rgb to_rgb(const wxColour& colour);

// Shows a path (UTF-8) in `label` as it is, cut in the middle to the label's width: an "&" in
// a file name is a character, never a mnemonic.
void show_path_text(wxStaticText* label, const std::string& path);

// A horizontal bar from 0 to its range, in shades of its bar colour (at first the system's
// highlight colour). Painted whole from a buffer: no background erase, no flicker.
class shaded_progress_bar : public wxWindow {
 public:
  shaded_progress_bar(wxWindow* parent, wxWindowID id, const wxSize& size, int range = 100);

  void SetBarColour(const wxColour& colour);
  void SetValue(int position);
  int GetValue() const { return position_; }

 private:
  void paint();

  int range_;
  int position_ = 0;
  rgb bar_;
};

}  // namespace qr::monitor
