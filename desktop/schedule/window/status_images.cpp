/*
 * Draws the small status pictures in code, so no image files are needed. make_status_images() goes
 * through the pictures table in order and adds one bitmap for each entry, which makes the table
 * position the image index. For each entry draw() paints a coloured shape on a transparent square
 * and draw_sign() puts a white sign on top.
 */
#include "desktop/schedule/window/status_images.h"

#include <memory>

#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include "desktop/schedule/schedule_codes.h"

namespace qr::desktop::schedule {
namespace {

constexpr int side = 32;

enum class mark { page, cross, tick, bang, bars, question, dots, triangle, clock };

struct picture {
  wxColour fill;
  mark sign;
};

// By state code; 0 is the row image. Released (7) shares Complete's picture.
const picture pictures[status_image_count] = {
    {wxColour(70, 110, 170), mark::page},     {wxColour(200, 50, 40), mark::cross},
    {wxColour(40, 150, 60), mark::tick},      {wxColour(230, 150, 20), mark::bang},
    {wxColour(120, 120, 130), mark::bars},    {wxColour(150, 40, 90), mark::question},
    {wxColour(60, 120, 200), mark::dots},     {wxColour(40, 150, 60), mark::tick},
    {wxColour(30, 160, 150), mark::triangle}, {wxColour(90, 90, 160), mark::clock},
};

// Coordinates are pixels in the 32 by 32 square, with y growing downwards. The white pen and brush
// replace those of the caller, so the background shape must be drawn before this is called.
void draw_sign(wxGraphicsContext& g, mark sign) {
  g.SetPen(wxPen(*wxWHITE, 3));
  g.SetBrush(*wxWHITE_BRUSH);
  switch (sign) {
    case mark::page:
      g.StrokeLine(10, 11, 22, 11);
      g.StrokeLine(10, 16, 22, 16);
      g.StrokeLine(10, 21, 18, 21);
      break;
    case mark::cross:
      g.StrokeLine(11, 11, 21, 21);
      g.StrokeLine(21, 11, 11, 21);
      break;
    case mark::tick: {
      wxGraphicsPath p = g.CreatePath();
      p.MoveToPoint(9, 16);
      p.AddLineToPoint(14, 21);
      p.AddLineToPoint(23, 11);
      g.StrokePath(p);
      break;
    }
    case mark::bang:
      g.StrokeLine(16, 8, 16, 18);
      g.DrawEllipse(14, 21, 4, 4);
      break;
    case mark::bars:
      g.DrawRectangle(11, 10, 3, 12);
      g.DrawRectangle(18, 10, 3, 12);
      break;
    case mark::question: {
      wxGraphicsPath p = g.CreatePath();
      // The angles are radians, and the arc runs clockwise from 3.3, at the left, over the top and
      // the right side to 1.6, at the bottom near (16, 17.5). The line to (16, 19) then forms the
      // stem.
      p.AddArc(16, 13, 4.5, 3.3, 1.6, true);
      p.AddLineToPoint(16, 19);
      g.StrokePath(p);
      g.DrawEllipse(14, 21, 4, 4);
      break;
    }
    case mark::dots:
      // Each dot is 4 wide, so they cover 9 to 13, 15 to 19 and 21 to 25, with gaps of 2.
      for (int x : {9, 15, 21}) g.DrawEllipse(x, 14, 4, 4);
      break;
    case mark::triangle: {
      wxGraphicsPath p = g.CreatePath();
      p.MoveToPoint(12, 9);
      p.AddLineToPoint(23, 16);
      p.AddLineToPoint(12, 23);
      p.CloseSubpath();
      g.FillPath(p);
      break;
    }
    case mark::clock:
      // The face is drawn as an outline only; the white brush would fill it and hide the white
      // hands.
      g.SetBrush(*wxTRANSPARENT_BRUSH);
      g.DrawEllipse(8, 8, 16, 16);
      g.StrokeLine(16, 16, 16, 11);
      g.StrokeLine(16, 16, 20, 16);
      break;
  }
}

wxBitmap draw(const picture& pic) {
  wxImage blank(side, side);
  blank.InitAlpha();
  // InitAlpha makes each pixel opaque, so the alpha values are set to 0 to leave the area around
  // the shape transparent.
  std::fill_n(blank.GetAlpha(), side * side, 0);
  wxBitmap bitmap(blank);
  wxMemoryDC dc(bitmap);
  std::unique_ptr<wxGraphicsContext> g(wxGraphicsContext::Create(dc));
  // Without a graphics context the bitmap stays blank but is still returned, so the later images
  // keep their indexes.
  if (g) {
    // A lightness of 100 would leave the colour unchanged; 70 gives a darker outline.
    g->SetPen(wxPen(pic.fill.ChangeLightness(70), 1));
    g->SetBrush(wxBrush(pic.fill));
    if (pic.sign == mark::page)
      g->DrawRoundedRectangle(5, 3, 22, 26, 3);
    else
      g->DrawEllipse(3, 3, 26, 26);
    draw_sign(*g, pic.sign);
  }
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

wxImageList* make_status_images() {
  auto* images = new wxImageList(side, side, true, status_image_count);
  for (const picture& pic : pictures) images->Add(draw(pic));
  return images;
}

}  // namespace qr::desktop::schedule
