// The tray's menu as a member of "quorkeeper" opens it on an installed system: the test runs as
// the member harness's member. The service lets administrators alone stop it, so her menu
// offers no Stop Service and says whose it is before she clicks.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/menu.h>

#include <memory>

#include "desktop/harness/wx_session.h"
#include "monitor/tests/tray_over_service.h"
#include "monitor/tray_menu.h"

namespace qr::monitor {
namespace {

TEST(MemberTrayMenu, StopServiceIsAnAdministratorsAndSaysSo) {
  ASSERT_NE(std::getenv("QR_HARNESS_MEMBER"), nullptr) << "the member harness's test";
  ASSERT_NE(::geteuid(), 0u) << "runs as the member";
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  tray_over_service tray;
  ASSERT_TRUE(tray.open());
  ASSERT_EQ(tray.connect(wx), 0);
  std::unique_ptr<wxMenu> menu(tray.icon->build_menu());
  EXPECT_TRUE(menu->IsEnabled(menu_id(command_run_desktop)));
  EXPECT_FALSE(menu->IsEnabled(menu_id(command_stop_service)));
  EXPECT_EQ(menu->GetLabel(menu_id(command_stop_service)), "S&top Service (administrators only)");
  tray.engine->disconnect();
}

}  // namespace
}  // namespace qr::monitor
