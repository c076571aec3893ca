#pragma once
// The label of headings, captions and notes: its own text in a chosen colour and font, broken
// into lines at line feeds, aligned in its box as the layout of text_block.h says, embossed
// while disabled. Setters return the label so that they can be chained:
//   heading->SetTextColor(wxColour(128, 128, 128)).SetFontName("Arial").SetFontHeight(-15)
//       .SetFontBold(true);

#include <wx/control.h>

#include "desktop/controls/text_block.h"

namespace qr::desktop {

class CLinkLabel : public wxControl {
 public:
  // `style` takes wxALIGN_CENTRE_HORIZONTAL or wxALIGN_RIGHT, and wxALIGN_CENTRE_VERTICAL or
  // wxALIGN_BOTTOM; the default is left and top.
  CLinkLabel(wxWindow* parent, wxWindowID id, const wxString& text,
             const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             long style = 0);

  CLinkLabel& SetText(const wxString& text);
  CLinkLabel& SetTextColor(const wxColour& colour);
  CLinkLabel& SetFontBold(bool bold);
  CLinkLabel& SetFontItalic(bool italic);
  CLinkLabel& SetFontName(const wxString& face);
  // Negative values are character heights in pixels, positive ones cell heights, as the
  // Windows font descriptions give them.
  CLinkLabel& SetFontHeight(int height);
  CLinkLabel& SetDisabled(bool disabled);

  const wxColour& GetTextColor() const { return colour_; }
  wxString GetLabel() const override { return text_; }
  void SetLabel(const wxString& text) override { SetText(text); }

  align horizontal() const { return horizontal_; }
  align vertical() const { return vertical_; }

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void on_paint(wxPaintEvent& event);
  void font_changed();

  wxString text_;
  wxColour colour_;
  align horizontal_ = align::start;
  align vertical_ = align::start;
};

}  // namespace qr::desktop
