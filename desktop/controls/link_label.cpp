/*
 * Draws a text of one or more lines in a chosen colour and font, splitting, measuring and placing
 * it through the helpers of text_block.h. Each setter stores its value or alters the control's
 * font and then repaints at once. The setters that change the text's extent also drop the cached
 * best size, so the next layout asks DoGetBestSize again. Best size and painting split and measure
 * the text in the same way and must stay in step, or a label sized to its text would no longer
 * match what on_paint draws.
 */
#include "desktop/controls/link_label.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace qr::desktop {

CLinkLabel::CLinkLabel(wxWindow* parent, wxWindowID id, const wxString& text,
                       const wxPoint& position, const wxSize& size, long style)
    : wxControl(parent, id, position, size, wxBORDER_NONE),
      text_(text),
      colour_(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)) {
  // The flags are tested in turn and a later match overwrites an earlier one, so right wins over
  // centre and bottom over vertical centre.
  if (style & wxALIGN_CENTRE_HORIZONTAL) horizontal_ = align::centre;
  if (style & wxALIGN_RIGHT) horizontal_ = align::end;
  if (style & wxALIGN_CENTRE_VERTICAL) vertical_ = align::centre;
  if (style & wxALIGN_BOTTOM) vertical_ = align::end;
  // wxAutoBufferedPaintDC, used in on_paint, requires this background style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  Bind(wxEVT_PAINT, &CLinkLabel::on_paint, this);
  // Comes after the text and font are set, because a default width or height in `size` is filled
  // in from DoGetBestSize, which measures both.
  SetInitialSize(size);
}

CLinkLabel& CLinkLabel::SetText(const wxString& text) {
  text_ = text;
  InvalidateBestSize();
  Refresh();
  Update();
  return *this;
}

CLinkLabel& CLinkLabel::SetTextColor(const wxColour& colour) {
  colour_ = colour;
  Refresh();
  Update();
  return *this;
}

CLinkLabel& CLinkLabel::SetFontBold(bool bold) {
  wxFont font = GetFont();
  font.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  SetFont(font);
  font_changed();
  return *this;
}

CLinkLabel& CLinkLabel::SetFontItalic(bool italic) {
  wxFont font = GetFont();
  font.SetStyle(italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
  SetFont(font);
  font_changed();
  return *this;
}

CLinkLabel& CLinkLabel::SetFontName(const wxString& face) {
  wxFont font = GetFont();
  font.SetFaceName(face.Left(31));
  SetFont(font);
  font_changed();
  return *this;
}

CLinkLabel& CLinkLabel::SetFontHeight(int height) {
  wxFont font = GetFont();
  // A character height in pixels; a positive cell height loses its internal leading, which
  // is about a fifth of it.
  const int pixels = height < 0 ? -height : height * 4 / 5;
  // A height of -15 gives 15 pixels and 20 gives 20 * 4 / 5 = 16. Heights 0 and 1 both come to 0,
  // and the font then keeps the size it had.
  if (pixels > 0) font.SetPixelSize(wxSize(0, pixels));
  SetFont(font);
  font_changed();
  return *this;
}

CLinkLabel& CLinkLabel::SetDisabled(bool disabled) {
  Enable(!disabled);
  Refresh();
  Update();
  return *this;
}

void CLinkLabel::font_changed() {
  InvalidateBestSize();
  Refresh();
  Update();
}

wxSize CLinkLabel::DoGetBestSize() const {
  wxClientDC dc(const_cast<CLinkLabel*>(this));
  dc.SetFont(GetFont());
  const block_size block = measure_block(block_lines(text_.ToStdWstring()), [&](const auto& line) {
    const wxSize size = dc.GetTextExtent(wxString(line));
    return std::pair{size.x, size.y};
  });
  // The floors keep an empty label one pixel wide and one text line high, so it does not vanish
  // from a layout.
  return wxSize(std::max(block.width, 1), std::max(block.height, dc.GetCharHeight()));
}

void CLinkLabel::on_paint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize client = GetClientSize();
  // The background is the theme's, as behind the dialog's other texts.
  dc.SetFont(GetFont());
  dc.SetBackgroundMode(wxTRANSPARENT);

  const std::vector<std::wstring> lines = block_lines(text_.ToStdWstring());
  const block_size block = measure_block(lines, [&](const std::wstring& line) {
    const wxSize size = dc.GetTextExtent(wxString(line));
    return std::pair{size.x, size.y};
  });
  const block_place place =
      place_block(block.width, block.height, client.x, client.y, horizontal_, vertical_);
  wxDCClipper clip(dc, wxRect(place.x, place.y, place.width, place.height));
  // Asks for the label's own state only: a label inside a disabled parent keeps its colour unless
  // it was disabled itself.
  const bool embossed = !IsThisEnabled();
  for (size_t i = 0; i < lines.size(); ++i) {
    const wxString line(lines[i]);
    // The block as a whole is already placed in the box; this shifts each shorter line within the
    // block's width, so centred or right-aligned lines line up with one another.
    const int x = place.x + line_offset(dc.GetTextExtent(line).x, block.width, horizontal_);
    const int y = place.y + int(i) * block.line_height;
    if (embossed) {
      // The light copy goes down first, one pixel right and below, and the dark copy is drawn over
      // it. The chosen colour is not used while disabled.
      dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
      dc.DrawText(line, x + 1, y + 1);
      dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    } else {
      dc.SetTextForeground(colour_);
    }
    dc.DrawText(line, x, y);
  }
}

}  // namespace qr::desktop
