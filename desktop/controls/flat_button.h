#pragma once
// The command buttons with a 32 x 32 icon: flat until the pointer is over them (then raised),
// sunk and shifted one pixel while pressed, greyed with an embossed caption while disabled,
// each with a tooltip. The shaded variant paints a grainy relief (shading.h) as its
// background, lighter while the pointer is over it. A click sends wxEVT_BUTTON.

#include <functional>

#include <wx/artprov.h>
#include <wx/bmpbndl.h>
#include <wx/control.h>

#include "desktop/controls/shading.h"

namespace qr::desktop {

class CFlatButton : public wxControl {
 public:
  CFlatButton(wxWindow* parent, wxWindowID id, const wxString& caption,
              const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  // The first icon shows while the button is hot or pressed, the second (when there is one)
  // otherwise. An empty first icon clears both. Returns 1 when an icon cannot be used (the
  // button then holds none), else 0.
  int SetIcons(const wxBitmapBundle& first, const wxBitmapBundle& second = wxBitmapBundle());
  void SetTooltipText(const wxString& text, bool activate = true);

  bool hot() const { return hot_; }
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
  void set_hot(bool hot);
  void click();

  bool hot_ = false;
  bool pressed_ = false;
  wxBitmapBundle first_, second_;
};

class CShadedButton : public CFlatButton {
 public:
  using CFlatButton::CFlatButton;

  // The relief for the button's present size; the buttons pass pattern 6, granularity 8,
  // highlight 10 and no colouring. The relief is the one pattern there is, so `pattern` is
  // not looked at. `random` is the noise source (rand() when empty).
  void SetShade(int pattern = 6, int granularity = 8, int highlight = 10, int colouring = 0,
                const wxColour& colour = wxColour(), random_source random = {});

 protected:
  void DrawBackground(wxDC& dc, const wxRect& r) override;

 private:
  wxBitmap normal_, hot_image_;
};

// A form view's large command button (60 x 24 dialog units at `at_dlu`): the caption drawn as
// it is (no mnemonic), a 32-pixel icon, the views' shading and a tooltip. A click, or the
// form's accelerator of the same id (a menu command, taken only while the button is enabled),
// runs `pressed`.
CShadedButton* MakeFormButton(wxWindow* form, int id, const char* caption, const wxArtID& art,
                              const char* tip, const wxPoint& at_dlu,
                              std::function<void()> pressed);

}  // namespace qr::desktop
