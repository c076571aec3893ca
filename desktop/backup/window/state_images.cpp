/*
 * Draws one bitmap per check state in memory and collects them in an image list. The states share
 * a white ground, and the box, hatching and check mark are added as the state needs.
 */
#include "desktop/backup/window/state_images.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

namespace qr::desktop {
namespace {

constexpr int n = check_image_size;
const wxColour box_border(96, 96, 96);
const wxColour blue_check(0, 84, 196);
const wxColour grey_check(128, 128, 128);
const wxColour hatch(176, 176, 176);

void draw_check(wxDC& dc, const wxColour& colour) {
  dc.SetPen(wxPen(colour, 2));
  const wxPoint mark[] = {{4, 8}, {7, 11}, {12, 4}};
  dc.DrawLines(3, mark);
}

wxBitmap image(int state) {
  wxBitmap bitmap(n, n, 32);
  bitmap.UseAlpha();
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  // With n = 16 this is a 14 by 14 square from pixel 1 to 14, which leaves a one-pixel margin on
  // each side.
  const wxRect box(1, 1, n - 2, n - 2);
  switch (state) {
    case 0:
      break;
    case 5:
      dc.SetPen(wxPen(hatch));
      dc.SetBrush(wxBrush(hatch, wxBRUSHSTYLE_BDIAGONAL_HATCH));
      dc.DrawRectangle(box);
      break;
    // From the loop below, states 1 to 4 land here; 1 gets no check and stays an empty box.
    default:
      dc.SetPen(wxPen(box_border));
      dc.SetBrush(state == 4 ? wxBrush(hatch, wxBRUSHSTYLE_BDIAGONAL_HATCH) : *wxWHITE_BRUSH);
      dc.DrawRectangle(box);
      if (state == 2) draw_check(dc, blue_check);
      if (state == 3 || state == 4) draw_check(dc, grey_check);
      break;
  }
  // The bitmap must be released from the DC before it is handed on.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

wxImageList* make_check_images() {
  auto* images = new wxImageList(n, n, false, 6);
  // Ascending order matters, as each image's index in the list has to equal its state.
  for (int state = 0; state <= 5; ++state) images->Add(image(state));
  return images;
}

}  // namespace qr::desktop
