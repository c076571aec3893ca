#pragma once
// Whether a view's list keeps the program's one distance from the view's sides
// (desktop/controls/window_spacing.h), so the lists do not move as the user switches views:
// the control at the view's left keeps `window_edge` from it, the one at its right as much
// from the right (a pixel either way where a form laid out in dialog units rounds its sizes).

#include <gtest/gtest.h>
#include <wx/window.h>

#include <string>

#include "desktop/controls/window_spacing.h"

namespace qr::gui_test {

inline void expect_list_at_window_edge(const wxWindow& view, const wxWindow& left,
                                       const wxWindow& right, const std::string& what) {
  const int edge = view.FromDIP(desktop::window_edge);
  EXPECT_EQ(left.GetPosition().x, edge) << what << ": from the left edge";
  const wxRect r = right.GetRect();
  EXPECT_NEAR(view.GetClientSize().x - (r.x + r.width), edge, 1) << what << ": from the right edge";
}

inline void expect_list_at_window_edge(const wxWindow& view, const wxWindow& list,
                                       const std::string& what) {
  expect_list_at_window_edge(view, list, list, what);
}

}  // namespace qr::gui_test
