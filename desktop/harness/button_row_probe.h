#pragma once
// Whether a window's command buttons share one look and GNOME's spacing, through the toolkit's
// geometry: each named button is a shaded command button; no two of them, and no button and
// another control of the window, touch (at least `button_gap` pixels between neighbours in a
// row); the row keeps `window_edge` pixels from the window's left, right and bottom edges; no
// two of them share a mnemonic (Alt with the underlined letter takes one button only).

#include <gtest/gtest.h>
#include <wx/control.h>
#include <wx/window.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "desktop/controls/command_buttons.h"

namespace qr::gui_test {

inline wxWindow* child_labelled(wxWindow& window, const wxString& label) {
  for (wxWindow* child : window.GetChildren())
    if (child->GetLabel() == label) return child;
  return nullptr;
}

inline void expect_command_buttons(wxWindow& window, const std::vector<std::string>& labels,
                                   const std::string& what) {
  SCOPED_TRACE(what);
  const int gap = window.FromDIP(desktop::button_gap);
  const int edge = window.FromDIP(desktop::window_edge);
  const wxSize client = window.GetClientSize();
  std::vector<wxWindow*> buttons;
  for (const std::string& label : labels) {
    wxWindow* button = child_labelled(window, wxString::FromUTF8(label));
    ASSERT_NE(button, nullptr) << "no button \"" << label << "\"";
    const auto* shaded = dynamic_cast<desktop::CShadedButton*>(button);
    EXPECT_TRUE(shaded != nullptr && shaded->shaded())
        << "\"" << label << "\" is not a shaded command button";
    buttons.push_back(button);
  }
  std::map<wxChar, std::string> mnemonics;
  for (wxWindow* button : buttons) {
    const wxString label = button->GetLabel();
    const int at = wxControl::FindAccelIndex(label);
    if (at < 0) continue;
    const wxChar letter = wxToupper(wxControl::RemoveMnemonics(label)[size_t(at)]);
    const auto [kept, fresh] = mnemonics.emplace(letter, label.utf8_string());
    EXPECT_TRUE(fresh) << "\"" << label.utf8_string() << "\" and \"" << kept->second
                       << "\" share the mnemonic " << char(letter);
  }
  for (wxWindow* button : buttons) {
    const wxRect r = button->GetRect();
    const std::string name = button->GetLabel().utf8_string();
    EXPECT_GE(r.x, edge) << "\"" << name << "\" to the left edge";
    EXPECT_LE(r.GetRight() + edge, client.x - 1) << "\"" << name << "\" to the right edge";
    EXPECT_LE(r.GetBottom() + edge, client.y - 1) << "\"" << name << "\" to the bottom edge";
    for (wxWindow* other : window.GetChildren()) {
      if (other == button || !other->IsShown()) continue;
      const bool neighbour = std::find(buttons.begin(), buttons.end(), other) != buttons.end();
      // Between two buttons of the row the gap, between a button and any other control air.
      const wxRect around = wxRect(r).Inflate(neighbour ? gap : 1);
      EXPECT_FALSE(around.Intersects(other->GetRect()))
          << "\"" << name << "\" touches \"" << other->GetLabel().utf8_string() << "\" ("
          << other->GetClassInfo()->GetClassName() << ")";
    }
  }
}

}  // namespace qr::gui_test
