/*
 * Draws a strip of tabs, keeps the pages sized below it and shows the page of the selected tab. An
 * index means the same tab in tabs_, which holds selection and enabled state, and in pages_, which
 * holds window, caption and image, so both are added to and cleared together. Clicks and arrow
 * keys end in SetSelection, which asks tabs_ before it swaps the pages and sends the event.
 * Painting, hit testing and the best size take their tab positions from TabRect.
 */
#include "desktop/controls/page_tab_ctrl.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace qr::desktop {

namespace {

constexpr int tab_padding = 12;  // each side of a caption
constexpr int page_margin = 4;
constexpr int selected_lift = 2;

wxColour system(wxSystemColour which) { return wxSystemSettings::GetColour(which); }

}  // namespace

CPageTabCtrl::CPageTabCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position,
                           const wxSize& size)
    : wxPanel(parent, id, position, size, wxTAB_TRAVERSAL | wxWANTS_CHARS) {
  // wxAutoBufferedPaintDC needs this style; on_paint then has to fill the whole background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPageTabCtrl::on_paint, this);
  Bind(wxEVT_LEFT_DOWN, &CPageTabCtrl::on_click, this);
  Bind(wxEVT_KEY_DOWN, &CPageTabCtrl::on_key, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    place_pages();
    Refresh();
  });
}

void CPageTabCtrl::SetImages(const std::vector<wxBitmapBundle>& images) {
  images_ = images;
  Refresh();
}

int CPageTabCtrl::strip_height() const { return GetCharHeight() + 14; }

int CPageTabCtrl::AddPage(wxWindow* page, const wxString& caption, int image) {
  const int index = tabs_.add();
  pages_.push_back({page, caption, image});
  page->Show(index == tabs_.selected());
  place_pages();
  InvalidateBestSize();
  Refresh();
  return index;
}

// The area is widened by 2 because a selected tab is drawn 2 pixels beyond its TabRect on each
// side.
void CPageTabCtrl::EnableTab(int index, bool enable) {
  if (tabs_.enable(index, enable)) RefreshRect(TabRect(index).Inflate(2));
}

// The pages are hidden while their entries still exist, and no page-changed event is sent.
void CPageTabCtrl::RemoveAllPages() {
  for (const page_entry& t : pages_) t.page->Hide();
  pages_.clear();
  tabs_.clear();
  Refresh();
}

bool CPageTabCtrl::SetSelection(int index) {
  const int before = tabs_.selected();
  // Choosing the current tab again swaps nothing and sends no event.
  if (index == before) return tabs_.is_enabled(index);
  if (!tabs_.select(index)) return false;
  if (before >= 0) pages_[size_t(before)].page->Hide();
  pages_[size_t(index)].page->Show();
  Refresh();
  wxBookCtrlEvent changed(wxEVT_NOTEBOOK_PAGE_CHANGED, GetId(), index, before);
  changed.SetEventObject(this);
  // Sent last, so a handler already finds the new selection and its page in place.
  ProcessWindowEvent(changed);
  return true;
}

wxWindow* CPageTabCtrl::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[size_t(index)].page : nullptr;
}

// Adds up the widths of the tabs before this one. Without images, a first caption 40 pixels wide
// gives a tab of 40 + 24 = 64, so the second starts at 2 + 64 = 66. An index out of range gives an
// empty rectangle.
wxRect CPageTabCtrl::TabRect(int index) const {
  int x = 2;
  for (int i = 0; i < GetPageCount(); ++i) {
    const page_entry& t = pages_[size_t(i)];
    int width = GetTextExtent(t.caption).x + 2 * tab_padding;
    if (t.image >= 0 && size_t(t.image) < images_.size()) {
      width += images_[size_t(t.image)].GetPreferredLogicalSizeFor(this).x + GetTextExtent(" ").x;
    }
    if (i == index) return wxRect(x, selected_lift, width, strip_height() - selected_lift);
    x += width;
  }
  return wxRect();
}

void CPageTabCtrl::place_pages() {
  const wxSize client = GetClientSize();
  // With a client area of 300 x 200 and a strip 30 high, pages get 292 x 162 at (4, 34).
  const wxRect area(page_margin, strip_height() + page_margin, client.x - 2 * page_margin,
                    client.y - strip_height() - 2 * page_margin);
  if (area.width <= 0 || area.height <= 0) return;  // not laid out yet
  for (const page_entry& t : pages_) t.page->SetSize(area);
}

wxSize CPageTabCtrl::DoGetBestSize() const {
  // Without pages the index is -1 and the rectangle empty, which leaves a width of 3.
  wxSize best(TabRect(GetPageCount() - 1).GetRight() + 4, strip_height());
  for (const page_entry& t : pages_) {
    const wxSize page = t.page->GetBestSize();
    best.x = std::max(best.x, page.x + 2 * page_margin);
    best.y = std::max(best.y, strip_height() + page.y + 2 * page_margin);
  }
  return best;
}

void CPageTabCtrl::on_paint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize client = GetClientSize();
  const wxColour face = GetBackgroundColour();
  dc.SetBackground(wxBrush(face));
  dc.Clear();
  dc.SetFont(GetFont());
  const wxColour light = system(wxSYS_COLOUR_BTNHIGHLIGHT);
  const wxColour dark = system(wxSYS_COLOUR_BTNSHADOW);
  const int line_y = strip_height();
  // The page frame.
  dc.SetPen(wxPen(dark));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(0, line_y, client.x, client.y - line_y);
  for (int i = 0; i < GetPageCount(); ++i) {
    const page_entry& t = pages_[size_t(i)];
    wxRect r = TabRect(i);
    const bool selected = i == tabs_.selected();
    // The selected tab rises to the top and reaches over the frame line: with a strip of 30, y 2
    // and height 28 become y 0 and height 31.
    if (selected) {
      r.Inflate(2, 0);
      r.Offset(0, -selected_lift);
      r.height += selected_lift + 1;
    }
    dc.SetPen(wxPen(dark));
    dc.SetBrush(wxBrush(selected ? face : face.ChangeLightness(94)));
    dc.DrawRoundedRectangle(r.x, r.y, r.width, r.height + 4, 3);
    if (selected) {
      dc.SetPen(wxPen(face));
      // Paints over the frame's top line, so the selected tab opens into its page.
      dc.DrawLine(r.x + 1, line_y, r.GetRight(), line_y);
    } else {
      dc.SetPen(wxPen(light));
      dc.DrawLine(r.x + 2, r.y + 1, r.GetRight() - 1, r.y + 1);
    }
    wxRect text = r;
    // Only the part above the frame line counts for centring the image and caption.
    text.height = line_y - r.y;
    if (t.image >= 0 && size_t(t.image) < images_.size()) {
      const wxBitmap image = images_[size_t(t.image)].GetBitmapFor(this);
      const int left = r.x + tab_padding / 2 + dc.GetTextExtent(" ").x / 2;
      dc.DrawBitmap(tabs_.is_enabled(i) ? image : image.ConvertToDisabled(), left,
                    r.y + (text.height - image.GetLogicalHeight()) / 2, true);
      text.x = left + image.GetLogicalWidth();
      text.width = r.GetRight() - text.x;
    }
    dc.SetTextForeground(tabs_.is_enabled(i) ? system(wxSYS_COLOUR_BTNTEXT)
                                             : system(wxSYS_COLOUR_GRAYTEXT));
    dc.DrawLabel(t.caption, text, wxALIGN_CENTRE);
    if (selected && HasFocus()) {
      dc.SetPen(wxPen(dark, 1, wxPENSTYLE_DOT));
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(text.Deflate(4, 3));
    }
  }
}

void CPageTabCtrl::on_click(wxMouseEvent& event) {
  // Skipped so that the toolkit's own handling of the press still runs.
  event.Skip();
  for (int i = 0; i < GetPageCount(); ++i) {
    if (TabRect(i).Contains(event.GetPosition())) {
      SetSelection(i);
      return;
    }
  }
}

void CPageTabCtrl::on_key(wxKeyEvent& event) {
  const int step = event.GetKeyCode() == WXK_RIGHT ? 1 : event.GetKeyCode() == WXK_LEFT ? -1 : 0;
  if (step == 0) {
    event.Skip();
    return;
  }
  // The next enabled tab in that direction.
  for (int i = GetSelection() + step; i >= 0 && i < GetPageCount(); i += step) {
    // A refused tab is stepped over: with tab 1 of 0 to 2 disabled, Right from 0 goes to 2. There
    // is no wrapping at either end.
    if (SetSelection(i)) return;
  }
}

}  // namespace qr::desktop
