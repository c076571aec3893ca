// The tray's menu as a member of "quorkeeper" opens it on an installed system: the test runs as
// the member harness's member. The service lets administrators alone stop it, so her menu
// offers no Stop Service and says whose it is before she clicks.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/menu.h>

#include <memory>

#include "control/control_client.h"
#include "desktop/harness/wx_session.h"
#include "monitor/engine_connection.h"
#include "monitor/tests/engine_connect.h"
#include "monitor/tray_icon.h"
#include "monitor/tray_menu.h"

namespace qr::monitor {
namespace {

TEST(MemberTrayMenu, StopServiceIsAnAdministratorsAndSaysSo) {
  ASSERT_NE(std::getenv("QR_HARNESS_MEMBER"), nullptr) << "the member harness's test";
  ASSERT_NE(::geteuid(), 0u) << "runs as the member";
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  control::client connection;
  ASSERT_TRUE(connection.connect());
  engine_connection engine(connection);
  tray_icon icon(engine, [](int) {});
  ASSERT_EQ(connect_engine(engine, wx), 0);
  std::unique_ptr<wxMenu> menu(icon.build_menu());
  EXPECT_TRUE(menu->IsEnabled(menu_id(command_run_desktop)));
  EXPECT_FALSE(menu->IsEnabled(menu_id(command_stop_service)));
  EXPECT_EQ(menu->GetLabel(menu_id(command_stop_service)), "S&top Service (administrators only)");
  engine.disconnect();
}

}  // namespace
}  // namespace qr::monitor
