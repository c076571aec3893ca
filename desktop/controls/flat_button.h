#pragma once
// The command buttons with a 32 x 32 icon: flat until the pointer is over them (then raised),
// sunk and shifted one pixel while pressed, greyed with an embossed caption while disabled,
// each with a tooltip. The shaded variant paints a grainy relief (shading.h) as its
// background, lighter while the pointer is over it. A click sends wxEVT_BUTTON.

#include <wx/artprov.h>
#include <wx/bmpbndl.h>
#include <wx/control.h>

#include <functional>
#include <optional>

#include "desktop/controls/shading.h"

namespace qr::desktop {

// The room a button keeps between its caption and either side of the caption's area, in
// pixels: the shaded relief darkens the button's edges, and a caption that reaches them reads
// as cut.
inline constexpr int caption_margin = 10;

class CFlatButton : public wxControl {
 public:
  // A caption may carry a mnemonic ("&Stop"): the letter is underlined, and Alt with it
  // clicks the enabled, shown button from anywhere in its window.
  CFlatButton(wxWindow* parent, wxWindowID id, const wxString& caption,
              const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);
  ~CFlatButton() override;

  // The first icon shows while the button is hot or pressed, the second (when there is one)
  // otherwise. An empty first icon clears both. Returns 1 when an icon cannot be used (the
  // button then holds none), else 0.
  int SetIcons(const wxBitmapBundle& first, const wxBitmapBundle& second = wxBitmapBundle());
  void SetTooltipText(const wxString& text, bool activate = true);

  bool hot() const { return hot_; }
  // Where the caption is centred: the client area right of the icon (the whole client area
  // without one), before the one-pixel shift of a press.
  wxRect CaptionArea() const;
  bool pressed() const { return pressed_; }

 protected:
  virtual void DrawBackground(wxDC& dc, const wxRect& r);
  virtual void DrawBorder(wxDC& dc, const wxRect& r);
  wxSize DoGetBestSize() const override;
  bool AcceptsFocusFromKeyboard() const override { return IsEnabled(); }

 private:
  void on_paint(wxPaintEvent& event);
  void on_enter(wxMouseEvent& event);
  void on_leave(wxMouseEvent& event);
  void on_down(wxMouseEvent& event);
  void on_up(wxMouseEvent& event);
  void on_key(wxKeyEvent& event);
  void on_window_key(wxKeyEvent& event);
  void set_hot(bool hot);
  void click();

  wxWindow* top_ = nullptr;  // whose keys carry the mnemonic

  bool hot_ = false;
  bool pressed_ = false;
  wxBitmapBundle first_, second_;
};

class CShadedButton : public CFlatButton {
 public:
  using CFlatButton::CFlatButton;

  CShadedButton(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  // The relief for the button's size, made again whenever a layout resizes the button; the
  // views pass pattern 6, granularity 8, highlight 10 and no colouring. The relief is the one
  // pattern there is, so `pattern` is not looked at. `random` is the noise source (rand()
  // when empty).
  void SetShade(int pattern = 6, int granularity = 8, int highlight = 10, int colouring = 0,
                const wxColour& colour = wxColour(), random_source random = {});
  bool shaded() const { return normal_.IsOk(); }

 protected:
  void DrawBackground(wxDC& dc, const wxRect& r) override;

 private:
  void make_images();

  struct shade_arguments {
    int granularity = 8, highlight = 10, colouring = 0;
    wxColour colour;
    random_source random;
  };
  std::optional<shade_arguments> shade_;
  wxBitmap normal_, hot_image_;
};

}  // namespace qr::desktop
