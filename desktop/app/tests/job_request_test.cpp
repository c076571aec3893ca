// The job request of the desktop's one road to the engine, and the placement rule that keeps
// the main window on a screen.
#include "desktop/app/job_request.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <regex>

#include "desktop/app/frame_commands.h"
#include "desktop/app/tests/desktop_fixture.h"
#include "desktop/app/window_placement.h"

namespace qr::desktop {
namespace {

TEST(JobRequest, CarriesTheTextsWholeShowsProgressAndZeroesTheRest) {
  _QR_JOBINFO request;
  std::memset(&request, 0x5A, sizeof request);
  const std::string script(259, 's');
  ASSERT_EQ(make_job_request("import", "~x/5f3a44aa.xml", script, request).status,
            job_start_status::started);
  EXPECT_STREQ(request.activity, "import");
  EXPECT_STREQ(request.xmlfile, "~x/5f3a44aa.xml");
  EXPECT_EQ(std::string(request.scriptpath), script);
  EXPECT_EQ(request.showProgress, 1);
  _QR_JOBINFO expected{};
  std::strcpy(expected.activity, "import");
  std::strcpy(expected.xmlfile, "~x/5f3a44aa.xml");
  std::memcpy(expected.scriptpath, script.c_str(), script.size() + 1);
  expected.showProgress = 1;
  // Every other byte is zero (the record travels whole).
  EXPECT_EQ(std::memcmp(&request, &expected, sizeof request), 0);
}

TEST(JobRequest, RefusesATextLongerThanItsFieldInsteadOfCuttingIt) {
  const struct {
    size_t activity, xml, script;
    const char* refused;  // "" when it fits
  } cases[] = {
      {39, 259, 259, ""},
      {40, 10, 10, "activity"},
      {6, 260, 10, "run copy path"},
      {6, 10, 260, "script path"},
      {6, 10, 300, "script path"},
  };
  for (const auto& c : cases) {
    _QR_JOBINFO request{};
    const job_start_outcome outcome =
        make_job_request(std::string(c.activity, 'a'), std::string(c.xml, 'x'),
                         std::string(c.script, 'p'), request);
    SCOPED_TRACE(c.refused);
    if (*c.refused) {
      EXPECT_EQ(outcome.status, job_start_status::too_long);
      EXPECT_EQ(outcome.detail, c.refused);
      EXPECT_EQ(outcome.limit, std::string(c.refused) == "activity" ? 39u : 259u);
    } else {
      EXPECT_EQ(outcome.status, job_start_status::started);
    }
  }
}

TEST(JobRequest, TapeImportNamesTheDrivesAddress) {
  _QR_DEVICES devices{};
  devices.numdevices = 3;
  devices.devtype[0] = 1;
  devices.devtype[1] = tape_device_type;
  devices.devtype[2] = tape_device_type;
  std::strcpy(devices.filesys[1], "0:3:0");
  std::strcpy(devices.filesys[2], "1:0:5");
  EXPECT_EQ(tape_drives(devices), (std::vector<int>{1, 2}));
  EXPECT_EQ(tape_address(devices, 2), "tape://1:0:5");
  devices.numdevices = 99;  // a count beyond the list reads no further than its 32 entries
  EXPECT_EQ(tape_drives(devices).size(), 2u);
  const std::string key = new_job_key();
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{8}")));
  EXPECT_EQ(run_copy_reference(key), "~x/" + key + ".xml");
  // Keys given in one second still differ, and they never go back.
  const std::string next = new_job_key(), after = new_job_key();
  EXPECT_LT(key, next);
  EXPECT_LT(next, after);
}

TEST(FrameCommands, ViewCommandsAndViewBarButtonsMeetTheirViews) {
  for (int type = 0; type < view_type_count; ++type)
    EXPECT_EQ(view_of_command(bar_button_of(type)), type);
  const std::pair<int, int> menu[] = {
      {cmd::view_welcome, welcome_view}, {cmd::view_backup, backup_view},
      {cmd::view_restore, restore_view}, {cmd::welcome_restore, restore_view},
      {cmd::view_logs, logs_view},       {cmd::view_schedule, schedule_view},
      {cmd::view_device, device_view},   {cmd::welcome_wizard, wizard_view},
      {cmd::import_file, -1},            {cmd::run_backup, -1}};
  for (const auto& [id, type] : menu) EXPECT_EQ(view_of_command(id), type) << id;
  EXPECT_EQ(view_handling(cmd::run_backup), backup_view);
  EXPECT_EQ(view_handling(cmd::save_job_as), backup_view);
  EXPECT_EQ(view_handling(cmd::run_restore), restore_view);
  EXPECT_EQ(view_handling(cmd::new_job), -1);
}

TEST(FrameCommands, EveryCommandComesBackFromItsWindowId) {
  const int commands[] = {cmd::new_job,       cmd::previous_pane, cmd::recent_file_last,
                          cmd::global_settings, cmd::web_support, cmd::run_backup,
                          cmd::tools_unused,  cmd::view_welcome,  cmd::bar_device,
                          cmd::import_file};
  for (int c : commands) {
    EXPECT_LT(window_id(c), 0x8000) << c;
    EXPECT_EQ(command_of(window_id(c)), c);
  }
}

TEST(WindowPlacement, AStoredRectangleIsMovedOntoItsScreenOrReplaced) {
  const std::vector<screen_rect> screens = {{0, 0, 1280, 1000}, {1280, 0, 2560, 1000}};
  const screen_rect fallback{10, 20, 810, 620};
  const struct {
    screen_rect stored, expected;
    bool replaced;
  } cases[] = {
      {{100, 100, 900, 700}, {100, 100, 900, 700}, false},      // on the first screen
      {{1400, 100, 2000, 700}, {1400, 100, 2000, 700}, false},  // on the second
      {{2060, 100, 2660, 700}, {1960, 100, 2560, 700}, false},  // 100 px too far right: moved
      {{100, 500, 900, 1100}, {100, 400, 900, 1000}, false},    // 100 px too low
      {{-50, -30, 750, 570}, {0, 0, 800, 600}, false},          // clipped to the top left
      {{900, 700, 100, 100}, {100, 100, 900, 700}, false},      // normalised first
      {{3000, 100, 3800, 700}, fallback, true},                 // a screen that has gone
      {{100, -900, 900, -300}, fallback, true},                 // above every screen
      // Any int the settings hold: no sum overflows, and the rectangle ends on the screen
      // it meets most, cut to it when larger.
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 1280, 1000}, false},
      {{INT_MAX, INT_MAX, INT_MIN, INT_MIN}, {0, 0, 1280, 1000}, false},
      {{1300, INT_MIN, 2000, INT_MAX}, {1300, 0, 2000, 1000}, false},
      {{INT_MAX - 10, 10, INT_MAX, 20}, fallback, true},
      {{-100, 100, 1400, 700}, {0, 100, 1280, 700}, false},  // wider than its screen
  };
  for (const auto& c : cases) {
    bool replaced = !c.replaced;
    EXPECT_EQ(fit_to_screens(c.stored, screens, fallback, &replaced), c.expected)
        << c.stored.left << "," << c.stored.top;
    EXPECT_EQ(replaced, c.replaced);
  }
}

class WindowPlacementStore : public DesktopFixture {};

TEST_F(WindowPlacementStore, SurvivesARestartAndAFirstStartIsMaximised) {
  const std::vector<screen_rect> screens = {{0, 0, 1280, 1000}};
  window_placement current;
  current.show = show_normal;
  current.normal = {0, 0, 960, 700};
  bool first = false;
  window_placement read = ReadWindowPlacement(current, screens, &first);
  EXPECT_TRUE(first);
  EXPECT_EQ(read.show, show_maximised);
  EXPECT_EQ(read.normal, current.normal);

  window_placement stored = current;
  stored.show = show_normal;
  stored.normal = {200, 150, 1000, 750};
  ASSERT_TRUE(WriteWindowPlacement(stored));
  read = ReadWindowPlacement(current, screens, &first);
  EXPECT_FALSE(first);
  EXPECT_EQ(read, stored);

  // Minimised at the end comes back restored; off every screen comes back where the frame is.
  stored.show = show_minimised;
  stored.normal = {5000, 5000, 5800, 5600};
  ASSERT_TRUE(WriteWindowPlacement(stored));
  read = ReadWindowPlacement(current, screens, &first);
  EXPECT_EQ(read.show, show_restore);
  EXPECT_EQ(read.normal, current.normal);
}

}  // namespace
}  // namespace qr::desktop
