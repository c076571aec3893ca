// The tray's decisions that need no window: the menu from the service's state, the start
// switches, and what Stop Service does.

#include <gtest/gtest.h>

#include "monitor/monitor_texts.h"
#include "monitor/service_stop_plan.h"
#include "monitor/start_switches.h"
#include "monitor/tray_menu.h"

namespace qr::monitor {
namespace {

// Stop Service is offered to an administrator alone, whom alone the service lets stop it;
// anyone else reads, before a click, that it is not theirs.
TEST(TrayMenu, ItemsFollowTheServicesStateAndStopServiceIsAnAdministratorsOnly) {
  // The first four columns go into menu_state, the last four are the items it must enable. Start
  // is offered unless the service is both up and connected, so the up but unconnected row still
  // gives it, administrator or not. The other three need both: Run then needs nothing more, Stop
  // also needs an administrator, and Progress a running job.
  const struct {
    bool up, connected, job, administrator;
    bool start, stop, progress, run;
  } cases[] = {
      {false, false, false, true, true, false, false, false},
      {true, false, true, true, true, false, false, false},
      {false, true, true, true, true, false, false, false},
      {true, true, false, true, false, true, false, true},
      {true, true, true, true, false, true, true, true},
      {true, true, false, false, false, false, false, true},
      {true, true, true, false, false, false, true, true},
      {false, false, false, false, true, false, false, false},
  };
  // Both labels keep the ampersand before the t, so the item's mnemonic is the same whether or not
  // it is enabled.
  EXPECT_STREQ(stop_service_label(true), "S&top Service");
  EXPECT_STREQ(stop_service_label(false), "S&top Service (administrators only)");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.up << c.connected << c.job << c.administrator);
    const tray_menu_state s = menu_state(c.up, c.connected, c.job, c.administrator);
    EXPECT_EQ(s.start_service, c.start);
    EXPECT_EQ(s.stop_service, c.stop);
    EXPECT_EQ(s.display_progress, c.progress);
    EXPECT_EQ(s.run_desktop, c.run);
  }
}

TEST(StartSwitches, OnlyTheLastThingOnTheLineIsASwitch) {
  // The switch must end the line: "/Quiet /RegServer" registers, while "/RegServer /Quiet" just
  // runs. Case does not matter, a slash or dash must precede the word, and "-x-UnregServer" shows
  // that no space is needed before that dash.
  const struct {
    const char* line;
    start_switch expected;
  } cases[] = {
      {"", start_switch::run},
      {"/Quiet", start_switch::run},
      {"-regserver", start_switch::reg_server},
      {"/RegServer", start_switch::reg_server},
      {"/UNREGSERVER", start_switch::unreg_server},
      {"/Quiet /RegServer", start_switch::reg_server},
      {"/RegServer /Quiet", start_switch::run},
      {"/RegServer extra", start_switch::run},
      {"RegServer", start_switch::run},
      {"-x-UnregServer", start_switch::unreg_server},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_switches(c.line), c.expected) << c.line;
}

TEST(ServiceStop, ARunningJobIsAskedAboutAndAnUnreadableStateChangesNothing) {
  using control::service_state;
  // The job flag decides only for a running service; a stopped one has nothing to stop even with
  // the flag set.
  EXPECT_EQ(plan_stop(service_state::running, true), stop_plan::ask_first);
  EXPECT_EQ(plan_stop(service_state::running, false), stop_plan::stop_now);
  EXPECT_EQ(plan_stop(service_state::starting, false), stop_plan::stop_now);
  EXPECT_EQ(plan_stop(service_state::stopped, true), stop_plan::nothing_to_stop);
  EXPECT_EQ(plan_stop(service_state::stopping, false), stop_plan::nothing_to_stop);
  // An unknown state gets its own result, so it is mistaken neither for a stopped service nor for
  // a running one whose job needs a question.
  EXPECT_EQ(plan_stop(service_state::unknown, true), stop_plan::state_unknown);
  // The code is shown as a signed decimal, minus sign included.
  EXPECT_EQ(stop_failed_text(-2147024891),
            "The Backup Service could not be stopped. Error code: -2147024891.");
}

}  // namespace
}  // namespace qr::monitor
