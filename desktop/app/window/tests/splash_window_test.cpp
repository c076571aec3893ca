// The start-up window: the version, and each status line painted as it is written.

#include "desktop/app/window/splash_window.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include "desktop/harness/gui_probe.h"
#include "desktop/harness/wx_session.h"

namespace qr::desktop {
namespace {

TEST(Splash, ShowsTheVersionAndEachStatusLineWithoutACaption) {
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  auto* splash = new splash_window;
  const auto text = [splash](int id) {
    auto* label = dynamic_cast<wxStaticText*>(splash->FindWindow(id));
    return label != nullptr ? label->GetLabel().utf8_string() : std::string("(none)");
  };
  EXPECT_FALSE(splash->IsShown()) << "nothing shows before the first status";
  for (const char* status : {"Initializing services...", "Connecting to engine..."}) {
    splash->show_status(status);
    EXPECT_TRUE(splash->IsShown());
    EXPECT_EQ(text(splash_id::status), status);
  }
  EXPECT_EQ(text(splash_id::version), "Version 7.10.0027");
  // Message boxes are found by the program's caption: the splash never carries it.
  EXPECT_EQ(splash->GetTitle(), "");
  // The texts lie inside the window, white on the dark background.
  ASSERT_TRUE(gui_test::wx_session::pump_until([&] { return splash->GetClientSize().x > 1; }));
  const wxRect inside(wxPoint(0, 0), splash->GetClientSize());
  for (int id : {splash_id::status, splash_id::version}) {
    wxWindow* w = splash->FindWindow(id);
    EXPECT_TRUE(inside.Contains(w->GetRect())) << id;
    EXPECT_EQ(w->GetForegroundColour(), *wxWHITE) << id;
  }
  gui_test::save_display("splash");
  splash->Destroy();
}

}  // namespace
}  // namespace qr::desktop
