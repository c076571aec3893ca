/*
 * Draws a button by hand and turns mouse, key and Alt-letter input into a wxEVT_BUTTON sent by
 * click(). The handlers change pressed_ and hot_ and ask for a repaint; on_paint reads both to
 * choose the border, the icon and a one-pixel shift. A press captures the mouse until it is
 * released or the capture is lost. CShadedButton replaces the background with two bitmaps, resting
 * and hot, which make_images builds for the current client size once SetShade has stored its
 * arguments.
 */
#include "desktop/controls/flat_button.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>

#include <cstdlib>

namespace qr::desktop {

namespace {

constexpr int icon_margin = 3;

rgb to_rgb(const wxColour& c) { return {c.Red(), c.Green(), c.Blue()}; }
wxColour system(wxSystemColour which) { return wxSystemSettings::GetColour(which); }

}  // namespace

CFlatButton::CFlatButton(wxWindow* parent, wxWindowID id, const wxString& caption,
                         const wxPoint& position, const wxSize& size)
    : wxControl(parent, id, position, size, wxBORDER_NONE | wxWANTS_CHARS) {
  SetLabel(caption);
  // wxAutoBufferedPaintDC needs this style; the button then paints its whole background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetForegroundColour(system(wxSYS_COLOUR_BTNTEXT));
  Bind(wxEVT_PAINT, &CFlatButton::on_paint, this);
  Bind(wxEVT_ENTER_WINDOW, &CFlatButton::on_enter, this);
  Bind(wxEVT_LEAVE_WINDOW, &CFlatButton::on_leave, this);
  Bind(wxEVT_LEFT_DOWN, &CFlatButton::on_down, this);
  Bind(wxEVT_LEFT_DCLICK, &CFlatButton::on_down, this);  // a second press
  Bind(wxEVT_LEFT_UP, &CFlatButton::on_up, this);
  Bind(wxEVT_KEY_DOWN, &CFlatButton::on_key, this);
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { e.Skip(); set_hot(false); Refresh(); });
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { e.Skip(); Refresh(); });
  // wxWidgets requires a window that captures the mouse to handle this. The press is dropped
  // without a click.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    pressed_ = false;
    set_hot(false);
  });
  // Follows SetLabel, because the parts of `size` left at their default are filled from the best
  // size, which measures the caption.
  SetInitialSize(size);
  top_ = wxGetTopLevelParent(this);
  // Key hooks travel up to the top-level window, so the mnemonic works whichever control in it has
  // the focus.
  if (top_) top_->Bind(wxEVT_CHAR_HOOK, &CFlatButton::on_window_key, this);
}

CFlatButton::~CFlatButton() {
  // Undoes the constructor's Bind on the same window; a button can be destroyed while its window
  // stays open.
  if (top_) top_->Unbind(wxEVT_CHAR_HOOK, &CFlatButton::on_window_key, this);
}

// Skips the event first so that other handlers still get it, and takes it back only on a match.
// For "E&xit" the index is 1 and the bare text "Exit", so Alt+X clicks.
void CFlatButton::on_window_key(wxKeyEvent& event) {
  event.Skip();
  const wxString caption = GetLabel();
  const int at = FindAccelIndex(caption);
  // The modifiers must be Alt alone: Ctrl+Alt with the letter does not count.
  if (at < 0 || event.GetModifiers() != wxMOD_ALT || !IsEnabled() || !IsShownOnScreen()) return;
  const wxString text = RemoveMnemonics(caption);
  if (size_t(at) >= text.length() ||
      wxToupper(text[size_t(at)]) != wxToupper(wxChar(event.GetKeyCode())))
    return;
  event.Skip(false);
  click();
}

// Drops the old icons first, so a refused pair leaves none. Returns 1 when a given bundle has no
// width, otherwise 0, also when `first` is empty; `second` is then ignored.
int CFlatButton::SetIcons(const wxBitmapBundle& first, const wxBitmapBundle& second) {
  first_ = wxBitmapBundle();
  second_ = wxBitmapBundle();
  int result = 0;
  if (first.IsOk()) {
    if (first.GetDefaultSize().x > 0 && (!second.IsOk() || second.GetDefaultSize().x > 0)) {
      first_ = first;
      second_ = second;
    } else {
      result = 1;
    }
  }
  // wxWidgets caches the best size, and the icon is part of it.
  InvalidateBestSize();
  Refresh();
  return result;
}

void CFlatButton::SetTooltipText(const wxString& text, bool activate) {
  if (text.empty()) return;
  SetToolTip(text);
  if (!activate) UnsetToolTip();
}

void CFlatButton::DrawBackground(wxDC& dc, const wxRect& r) {
  // Flat: the theme's background shows through unless the owner chose a colour.
  if (!UseBgCol()) return;
  dc.SetBrush(wxBrush(GetBackgroundColour()));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(r);
}

void CFlatButton::DrawBorder(wxDC& dc, const wxRect& r) {
  const wxColour light = system(wxSYS_COLOUR_BTNHIGHLIGHT);
  const wxColour dark = system(wxSYS_COLOUR_BTNSHADOW);
  // Light above and dark below looks raised; swapping them while pressed looks sunken.
  const wxColour& top_left = pressed_ ? dark : light;
  const wxColour& bottom_right = pressed_ ? light : dark;
  dc.SetPen(wxPen(top_left));
  dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetLeft(), r.GetTop());
  dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
  dc.SetPen(wxPen(bottom_right));
  dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
  // DrawLine leaves out its end point, so the line runs one pixel further to cover the corner.
  dc.DrawLine(r.GetRight(), r.GetBottom(), r.GetLeft() - 1, r.GetBottom());
}

wxSize CFlatButton::DoGetBestSize() const {
  wxClientDC dc(const_cast<CFlatButton*>(this));
  dc.SetFont(GetFont());
  const wxString caption = RemoveMnemonics(GetLabel());
  const wxSize text = caption.empty() ? wxSize() : dc.GetMultiLineTextExtent(caption);
  const wxSize icon = first_.IsOk() ? first_.GetPreferredBitmapSizeFor(this) : wxSize();
  // The icon with its margins, the caption with its own, and the pixel the right edge takes.
  const int before_caption = icon.x > 0 ? icon.x + 2 * icon_margin : 0;
  return wxSize(before_caption + text.x + 2 * caption_margin + 1,
                std::max(icon.y, text.y) + 4 * icon_margin);
}

wxRect CFlatButton::CaptionArea() const {
  const wxRect r(GetClientSize());
  if (!first_.IsOk() || GetLabel().empty()) return r;
  // The icon stands `icon_margin` from the left edge; the caption's area begins at its right.
  const int left =
      r.x + icon_margin + first_.GetBitmapFor(const_cast<CFlatButton*>(this)).GetLogicalSize().x;
  // In a client area 120 wide with an icon 32 wide, left is 35 and the width 119 - 35 = 84, which
  // leaves the last pixel column to the border.
  return wxRect(left, r.y, r.GetRight() - left, r.height);
}

void CFlatButton::on_paint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxRect r(GetClientSize());
  const bool enabled = IsEnabled();
  const int shift = pressed_ ? 1 : 0;
  dc.SetBackgroundMode(wxTRANSPARENT);
  DrawBackground(dc, r);
  if (pressed_ || hot_) DrawBorder(dc, r);

  // The second icon is the resting one; without it the first serves every state.
  const wxBitmapBundle& icon = (pressed_ || hot_ || !second_.IsOk()) ? first_ : second_;
  if (icon.IsOk()) {
    wxBitmap bitmap = icon.GetBitmapFor(this);
    if (!enabled) bitmap = bitmap.ConvertToDisabled();
    const wxSize size = bitmap.GetLogicalSize();
    const int x = GetLabel().empty() ? r.x + (r.width - size.x) / 2 : r.x + icon_margin;
    dc.DrawBitmap(bitmap, x + shift, r.y + (r.height - size.y) / 2 + shift, true);
  }
  const wxString caption = RemoveMnemonics(GetLabel());
  // The index counts in the caption without its mnemonic mark, the text DrawLabel gets.
  const int accel = FindAccelIndex(GetLabel());
  if (!caption.empty()) {
    wxRect area = CaptionArea();
    area.Offset(shift, shift);
    dc.SetFont(GetFont());
    if (!enabled) {
      // A disabled caption is drawn twice, light and one pixel down and right, then dark on top,
      // which makes it look engraved.
      dc.SetTextForeground(system(wxSYS_COLOUR_BTNHIGHLIGHT));
      wxRect light = area;
      light.Offset(1, 1);
      dc.DrawLabel(caption, light, wxALIGN_CENTRE, accel);
      dc.SetTextForeground(system(wxSYS_COLOUR_BTNSHADOW));
    } else {
      dc.SetTextForeground(GetForegroundColour());
    }
    dc.DrawLabel(caption, area, wxALIGN_CENTRE, accel);
  }
  if (HasFocus()) {
    wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(r).Deflate(3));
  }
}

void CFlatButton::set_hot(bool hot) {
  if (hot_ == hot) return;
  hot_ = hot;
  Refresh();
}

void CFlatButton::on_enter(wxMouseEvent& event) {
  event.Skip();
  // Only for the active application, and not while a press that began elsewhere is held.
  if (event.LeftIsDown() && !pressed_) return;
  if (!wxGetActiveWindow()) return;
  set_hot(true);
}

void CFlatButton::on_leave(wxMouseEvent& event) {
  event.Skip();
  // While a press holds the capture the button stays hot outside its edges; on_up settles the
  // state.
  if (!HasCapture()) set_hot(false);
}

void CFlatButton::on_down(wxMouseEvent& event) {
  event.Skip();
  if (!IsEnabled()) return;
  SetFocus();
  pressed_ = true;
  hot_ = true;
  // A double click arrives here too, and capturing twice is an error in wxWidgets.
  if (!HasCapture()) CaptureMouse();
  Refresh();
}

void CFlatButton::on_up(wxMouseEvent& event) {
  event.Skip();
  if (!pressed_) return;
  pressed_ = false;
  if (HasCapture()) ReleaseMouse();
  // Letting go outside the button cancels the press.
  const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
  set_hot(inside);
  Refresh();
  // Last, once the press is over and the mouse released, so a handler that opens a dialog finds
  // the mouse free.
  if (inside) click();
}

void CFlatButton::on_key(wxKeyEvent& event) {
  // These keys are not skipped, so they produce no further character event.
  if (event.GetKeyCode() == WXK_SPACE || event.GetKeyCode() == WXK_RETURN) {
    click();
    return;
  }
  event.Skip();
}

void CFlatButton::click() {
  wxCommandEvent clicked(wxEVT_BUTTON, GetId());
  clicked.SetEventObject(this);
  // Runs the handlers before returning; as a command event it also climbs to the parents when the
  // button's own handlers leave it.
  ProcessWindowEvent(clicked);
}

CShadedButton::CShadedButton(wxWindow* parent, wxWindowID id, const wxString& caption,
                             const wxPoint& position, const wxSize& size)
    : CFlatButton(parent, id, caption, position, size) {
  // A relief made for another size would leave a band of the wrong colour.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    // Before SetShade there are no arguments to draw with, and an unchanged size keeps its images.
    if (shade_ && GetClientSize() != normal_.GetSize()) make_images();
  });
}

void CShadedButton::SetShade(int, int granularity, int highlight, int colouring,
                             const wxColour& colour, random_source random) {
  // The default source gives 0 to 32767.
  if (!random) random = [] { return std::rand() % 32768; };
  shade_ = shade_arguments{granularity, highlight, colouring, colour, std::move(random)};
  make_images();
}

// Needs shade_ to be set. With an empty client area it keeps the images it has.
void CShadedButton::make_images() {
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return;
  const shade_arguments& a = *shade_;
  const rgb highlight_colour = to_rgb(system(wxSYS_COLOUR_BTNHIGHLIGHT));
  shaded_images images = make_shaded_images(
      size.x, size.y, to_rgb(system(wxSYS_COLOUR_BTNSHADOW)), to_rgb(system(wxSYS_COLOUR_BTNFACE)),
      highlight_colour, a.random, a.granularity, a.highlight,
      a.colour.IsOk() ? to_rgb(a.colour) : rgb{}, a.colouring);
  auto bitmap_of = [&](std::vector<uint8_t>& pixels) {
    // The image borrows the vector's memory, three bytes a pixel, and does not free it; the bitmap
    // is made from a copy.
    wxImage image(size.x, size.y, pixels.data(), true);
    return wxBitmap(image.Copy());
  };
  normal_ = bitmap_of(images.normal);
  hot_image_ = bitmap_of(images.hot);
  Refresh();
}

void CShadedButton::DrawBackground(wxDC& dc, const wxRect& r) {
  // Until the images exist the plain background stands in.
  if (!normal_.IsOk()) {
    CFlatButton::DrawBackground(dc, r);
    return;
  }
  if (!hot()) {
    dc.DrawBitmap(normal_, 0, 0);
    return;
  }
  const int offset = pressed() ? 1 : 0;
  // The pressed picture moves one pixel right and down, so the base background goes first for the
  // row and column this uncovers.
  if (offset) CFlatButton::DrawBackground(dc, r);
  dc.DrawBitmap(hot_image_, offset, offset);
}

}  // namespace qr::desktop
