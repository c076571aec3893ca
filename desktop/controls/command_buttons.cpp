/*
 * Builds shaded buttons and lays them out in two ways: command_button_row leaves positions to a
 * sizer, while place_command_row computes them in pixels and resizes the form. Least sizes travel
 * as device-independent pixels and become real ones in make_command_button.
 */
#include "desktop/controls/command_buttons.h"

#include <algorithm>

namespace qr::desktop {

CShadedButton* make_command_button(wxWindow* parent, int id, const wxString& caption,
                                   const wxArtID& art, const wxString& tip, const wxSize& at_least,
                                   const button_shade& shade) {
  auto* button = new CShadedButton(parent, id, caption);
  // The icon must be set before GetBestSize, which counts it.
  button->SetIcons(wxArtProvider::GetBitmapBundle(art, wxART_BUTTON, wxSize(32, 32)));
  button->SetTooltipText(tip);
  // Never smaller than its icon and caption: a fixed size cut "Edit Location".
  const wxSize best = button->GetBestSize();
  const wxSize asked = parent->FromDIP(at_least);
  button->SetMinSize(wxSize(std::max(best.x, asked.x), std::max(best.y, asked.y)));
  button->SetSize(button->GetMinSize());
  // Comes after SetSize, since the relief is drawn for the client size the button has now.
  button->SetShade(shade.pattern, shade.granularity, shade.highlight, shade.colouring,
                   shade.colour);
  return button;
}

wxSize view_button_size(wxWindow* view) {
  // Back to device-independent pixels, because make_command_button scales the size up again.
  return view->ToDIP(view->ConvertDialogToPixels(wxSize(60, 24)));
}

CShadedButton* MakeFormButton(wxWindow* form, int id, const char* caption, const wxArtID& art,
                              const char* tip, std::function<void()> pressed) {
  CShadedButton* button = make_command_button(form, id, caption, art, tip, view_button_size(form));
  button->Bind(wxEVT_BUTTON, [pressed](wxCommandEvent&) { pressed(); });
  // The form's handler holds the bare button pointer, so the button must live as long as the form
  // can receive this id.
  form->Bind(
      wxEVT_MENU,
      [button, pressed](wxCommandEvent&) {
        if (button->IsEnabled()) pressed();
      },
      id);
  return button;
}

wxBoxSizer* command_button_row(const std::vector<wxWindow*>& right,
                               const std::vector<wxWindow*>& left) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  const auto add = [row](wxWindow* button, bool first) {
    row->Add(button, 0, first ? 0 : wxLEFT, first ? 0 : button->FromDIP(button_gap));
  };
  for (size_t i = 0; i < left.size(); ++i) add(left[i], i == 0);
  row->AddStretchSpacer();
  // The stretch keeps the two groups apart; the gap is the least between them.
  if (!left.empty() && !right.empty()) row->AddSpacer(right.front()->FromDIP(button_gap));
  for (size_t i = 0; i < right.size(); ++i) add(right[i], i == 0);
  return row;
}

void place_command_row(wxWindow* form, const std::vector<wxWindow*>& buttons) {
  if (buttons.empty()) return;
  const int gap = form->FromDIP(button_gap);
  const int edge = form->FromDIP(window_edge);
  int top = 0;
  // The row's own buttons are left out, so a second call does not push the row lower. A child at y
  // 10 with height 20 has its bottom at 29, giving 30.
  for (wxWindow* child : form->GetChildren())
    if (std::find(buttons.begin(), buttons.end(), child) == buttons.end())
      top = std::max(top, child->GetRect().GetBottom() + 1);
  top += gap;
  int height = 0;
  for (wxWindow* button : buttons) height = std::max(height, button->GetSize().y);
  int right = form->GetClientSize().x - edge;
  // Right to left: with a client width of 400, edge 12, gap 6 and widths 80 and 100, the last
  // button starts at 288 and the first at 202.
  for (auto b = buttons.rbegin(); b != buttons.rend(); ++b) {
    const wxSize size = (*b)->GetSize();
    (*b)->SetSize(right - size.x, top, size.x, height);
    right -= size.x + gap;
  }
  form->SetClientSize(form->GetClientSize().x, top + height + edge);
}

}  // namespace qr::desktop
