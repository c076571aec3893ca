/*
 * Draws a step's numbered disc into a transparent image and turns that into a bitmap. The side is
 * measured in the window's own scaling, and the rest of the geometry is a fraction of it.
 */
#include "desktop/wizard/road_map/window/step_picture.h"

#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/pen.h>

#include <algorithm>
#include <memory>

#include "desktop/wizard/road_map/road_map_steps.h"

namespace qr::desktop {

wxBitmap step_picture(int bitmap, const wxWindow* window) {
  const int number = step_picture_number(bitmap);
  if (number == 0) return wxNullBitmap;
  const int side = window->FromDIP(22);
  wxImage image(side, side);
  image.InitAlpha();
  // Starts fully transparent, so the corners outside the disc let the page show through.
  std::fill_n(image.GetAlpha(), side * side, 0);
  {
    // The context writes the image back when it goes.
    std::unique_ptr<wxGraphicsContext> g(wxGraphicsContext::Create(image));
    if (!g) return wxNullBitmap;
    // One 22nd of the side: a side of 44 gives an edge of 2 and a disc 39 wide.
    const double edge = side / 22.0;
    const wxColour light(90, 140, 210);
    const wxColour dark(30, 70, 140);
    g->SetPen(wxPen(dark, std::max(1, int(edge))));
    g->SetBrush(g->CreateRadialGradientBrush(side * 0.35, side * 0.3, side * 0.35, side * 0.3,
                                             side * 0.7, light, dark));
    g->DrawEllipse(edge, edge, side - 2 * edge - 1, side - 2 * edge - 1);
    wxFont font(wxFontInfo(wxSize(0, side * 3 / 4)).FaceName("Arial").Bold());
    g->SetFont(font, *wxWHITE);
    const wxString text = wxString::Format("%d", number);
    double width = 0, height = 0;
    g->GetTextExtent(text, &width, &height);
    g->DrawText(text, (side - width) / 2, (side - height) / 2);
  }
  // Converted only after the block has ended, when the drawing is in the image.
  return wxBitmap(image);
}

}  // namespace qr::desktop
