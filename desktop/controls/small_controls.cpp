#include "desktop/controls/small_controls.h"

#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "desktop/controls/pie_geometry.h"

namespace qr::desktop {

void CFlashStatic::SetTextColor(const wxColour& colour) {
  SetForegroundColour(colour.IsOk() ? colour
                                    : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
  Refresh();
}

CBitmapDialog::CBitmapDialog(wxWindow* parent, const wxBitmap& background, const wxString& title,
                             const wxSize& size, long style)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, size, style),
      background_(background) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CBitmapDialog::on_paint, this);
}

void CBitmapDialog::SetTextColour(const wxColour& colour) {
  SetForegroundColour(colour);
  for (wxWindow* child : GetChildren()) {
    if (wxDynamicCast(child, wxStaticText)) child->SetForegroundColour(colour);
  }
  Refresh();
}

void CBitmapDialog::on_paint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize client = GetClientSize();
  if (!background_.IsOk() || background_.GetWidth() <= 0 || background_.GetHeight() <= 0) {
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    return;
  }
  for (int y = 0; y < client.y; y += background_.GetHeight()) {
    for (int x = 0; x < client.x; x += background_.GetWidth()) dc.DrawBitmap(background_, x, y);
  }
}

CPieChart::CPieChart(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : wxControl(parent, id, position, size, wxBORDER_NONE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPieChart::on_paint, this);
  SetInitialSize(size);
}

void CPieChart::SetColors(const wxColour& base, const wxColour& slice) {
  base_ = base;
  slice_ = slice;
}

void CPieChart::SetPercent(int percent) {
  percent_ = percent;
  Refresh();
}

namespace {

// The angle of a point on an ellipse as wxDC::DrawEllipticArc takes it: degrees counter-
// clockwise from the positive x axis, on the circle the ellipse is squashed from.
double angle_of(const pie_frame& f, int y, const pie_point& p) {
  if (f.rx <= 0 || f.ry <= 0) return 180;
  const double dx = double(p.x - f.cx) / f.rx;
  const double dy = double(y - p.y) / f.ry;
  double degrees = std::atan2(dy, dx) * 180.0 / M_PI;
  if (degrees < 0) degrees += 360;
  return degrees;
}

}  // namespace

void CPieChart::on_paint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const int p = percent_;
  if (!pie_drawable(p)) return;
  const wxSize client = GetClientSize();
  const pie_frame f = pie_frame_of(0, 0, client.x, client.y);
  const wxBrush base(base_), slice(slice_);
  dc.SetPen(*wxBLACK_PEN);

  // A face: the whole ellipse in the base colour, then the slice counter-clockwise from the
  // left end (180 degrees) to the point for p. At 0 and 100 the two ends meet: the slice is
  // then the whole ellipse at 0 and nothing at 100 (a full disc is all base colour).
  auto face = [&](int cy) {
    const wxRect box(f.cx - f.rx, cy - f.ry, 2 * f.rx, 2 * f.ry);
    dc.SetBrush(base);
    dc.DrawEllipse(box);
    if (p >= 100) return;
    dc.SetBrush(slice);
    const double end = angle_of(f, cy, pie_point_at(f, cy, p));
    if (end == 180) {
      dc.DrawEllipse(box);
    } else {
      dc.DrawEllipticArc(box.x, box.y, box.width, box.height, 180, end);
    }
  };
  face(f.cy);
  const pie_colours colours = pie_colours_at(p);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(colours.left_side ? slice : base);
  dc.DrawRectangle(f.cx - f.rx, f.cy - pie_thickness, f.rx, pie_thickness);
  dc.SetBrush(colours.right_side ? slice : base);
  dc.DrawRectangle(f.cx, f.cy - pie_thickness, f.rx, pie_thickness);
  const pie_point edge = pie_point_at(f, f.cy, p);
  dc.SetBrush(colours.edge ? slice : base);
  if (colours.edge_left_of_point) {
    dc.DrawRectangle(edge.x - pie_thickness, edge.y - pie_thickness, pie_thickness, pie_thickness);
  } else {
    dc.DrawRectangle(edge.x, edge.y - pie_thickness, pie_thickness, pie_thickness);
  }
  dc.SetPen(*wxBLACK_PEN);
  face(f.cy - pie_thickness);
  dc.DrawLine(f.cx - f.rx, f.cy - pie_thickness, f.cx - f.rx, f.cy);
  dc.DrawLine(f.cx + f.rx, f.cy - pie_thickness, f.cx + f.rx, f.cy);
}

}  // namespace qr::desktop
