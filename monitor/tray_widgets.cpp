/*
 * Converts pixel buffers to bitmaps and keeps a progress bar's state between paints. The setters
 * store a position or colour and invalidate the window. The paint handler then renders the whole
 * bar from that state, so no drawn image is kept.
 */
#include "monitor/tray_widgets.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/settings.h>

namespace qr::monitor {

void show_path_text(wxStaticText* label, const std::string& path) {
  wxClientDC dc(label);
  // Ellipsize measures with this DC, so it needs the label's font for the cut to fit.
  dc.SetFont(label->GetFont());
  label->SetLabelText(wxControl::Ellipsize(wxString::FromUTF8(path), dc, wxELLIPSIZE_MIDDLE,
                                           label->GetSize().x, wxELLIPSIZE_FLAGS_EXPAND_TABS));
  label->Refresh();
}

wxBitmap to_bitmap(const pixel_image& image) {
  // An empty image gives an invalid bitmap, which paint() tests for before drawing.
  if (image.width() == 0 || image.height() == 0) return wxBitmap();
  // Left uncleared because the loop fills it, three bytes a pixel: pixels() must hold width times
  // height entries, row by row.
  wxImage out(image.width(), image.height(), false);
  unsigned char* data = out.GetData();
  for (const rgb& px : image.pixels()) {
    *data++ = px.r;
    *data++ = px.g;
    *data++ = px.b;
  }
  return wxBitmap(out);
}

rgb to_rgb(const wxColour& colour) { return {colour.Red(), colour.Green(), colour.Blue()}; }

shaded_progress_bar::shaded_progress_bar(wxWindow* parent, wxWindowID id, const wxSize& size,
                                         int range)
    : range_(range), bar_(to_rgb(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT))) {
  // wxAutoBufferedPaintDC in paint() requires this style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, wxDefaultPosition, size, wxBORDER_NONE);
  SetMinSize(size);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { paint(); });
}

void shaded_progress_bar::SetBarColour(const wxColour& colour) {
  bar_ = to_rgb(colour);
  Refresh();
  // Paints at once, where SetValue waits for the next paint event.
  Update();
}

void shaded_progress_bar::SetValue(int position) {
  if (position == position_) return;
  position_ = position;
  Refresh();
}

void shaded_progress_bar::paint() {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  const bar_palette palette =
      make_bar_palette(bar_, to_rgb(wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE)),
                       to_rgb(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW)),
                       to_rgb(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW)));
  const wxBitmap bitmap =
      to_bitmap(paint_shaded_bar(size.x, size.y, position_, 0, range_, false, palette));
  if (bitmap.IsOk()) dc.DrawBitmap(bitmap, 0, 0);
}

}  // namespace qr::monitor
