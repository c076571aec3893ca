/*
 * Checks the texts the desktop shows or writes: sizes, dates and times, default job names, the
 * start-up trace and the program's own window titles. The time tests store a clock format in the
 * user's registry key and then call the formatters, which look it up again on each call, so a
 * stored format holds for the rest of that test. Zone and locale are pinned for them, as they
 * would otherwise change the expected texts. The trace tests work on real files and check their
 * mode and content as well as the return values.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <fstream>
#include <limits>
#include <regex>

#include "desktop/app/registry_key.h"
#include "desktop/app/size_text.h"
#include "desktop/app/startup_trace.h"
#include "desktop/app/tests/desktop_fixture.h"
#include "desktop/app/window_titles.h"
#include "desktop/controls/title_case.h"
#include "desktop/app/time_text.h"

namespace qr::desktop {
namespace {

TEST(SizeText, Format) {
  // The unit changes at 0.95 of the next one. 0.95 * 1048576 is 996147.2, so 996147 bytes still
  // read as 972KB and 996148 as 0.95MB; the step to GB lies at 1020054732.8 in the same way.
  // Kilobytes are cut toward zero, which is why 1023 and -1 both give 0KB, while larger units keep
  // two decimals.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0KB"},
      {1023, "0KB"},
      {1024, "1KB"},
      {996147, "972KB"},
      {996148, "0.95MB"},
      {1048576, "1.00MB"},
      {1020054732, "972.80MB"},
      {1020054733, "0.95GB"},
      {5368709120, "5.00GB"},
      {-2048, "-2KB"},
      {-1, "0KB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSizeText(bytes), text) << bytes;
}

// A file's size in the file lists: kilobytes rounded up, grouped, with the same unit.
TEST(SizeText, FileSizes) {
  // A size above zero shows one more than its count of whole kilobytes, so 1024 bytes read as 2KB.
  // The largest value guards against overflow: adding 1023 before dividing would wrap round to a
  // tiny number.
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0KB"},
               {1, "1KB"},
               {1023, "1KB"},
               {1024, "2KB"},
               {1264639, "1,235KB"},
               {5'000'000'000ULL, "4,882,813KB"},
               {std::numeric_limits<uint64_t>::max(), "18,014,398,509,481,984KB"}};
  for (const auto& c : cases) EXPECT_EQ(list_size_text(c.bytes), c.text) << c.bytes;
}

TEST(SizeText, Parse) {
  // Grouping commas are dropped, the blank before the unit is optional, a number without a unit is
  // in bytes, and an empty text counts as 0.
  const std::pair<const char*, double> cases[] = {
      {"1,024 KB", 1024},  {"1.5 MB", 1572864}, {"2 GB", 2147483648.0},
      {"12", 12},          {"0.95MB", 0.95 * 1048576}, {"", 0},
      {"1,000,000", 1000000},
  };
  for (const auto& [text, bytes] : cases) EXPECT_DOUBLE_EQ(ParseSizeText(text), bytes) << text;
}

TEST(TimeFormat, WindowsFormsBecomeStrftimeFormsWithoutSeconds) {
  // A single H or h means no leading zero, hence the glibc form with a dash. Seconds go together
  // with the separator before them, quoted letters are copied literally, and a percent sign is
  // doubled so that strftime does not take it for a conversion.
  const std::pair<const char*, const char*> cases[] = {
      {"HH:mm:ss", "%H:%M"},
      {"H:mm:ss", "%-H:%M"},
      {"h:mm:ss tt", "%-I:%M %p"},
      {"hh:mm tt", "%I:%M %p"},
      {"HH'h'mm", "%Hh%M"},
      {"HH.mm.ss", "%H.%M"},
      {"100% HH", "100%% %H"},
  };
  for (const auto& [windows, strftime] : cases)
    EXPECT_EQ(strftime_time_format(windows), strftime) << windows;
}

// Gives each test a fixed zone and locale on top of the fixture's registry.
class UserTimeTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    std::setlocale(LC_TIME, "C");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  // The zone is process-wide, so it is removed again to keep UTC from leaking into later tests.
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
    DesktopFixture::TearDown();
  }
  // The format stays stored until it is overwritten. A failed ASSERT here leaves only this helper;
  // the calling test records the failure and goes on.
  static void set_user_format(const char* format) {
    ASSERT_TRUE(CRegistryKey(reg::hive::current_user, "Control Panel\\International", true)
                    .WriteString("", "sTimeFormat", format));
  }
};

TEST_F(UserTimeTest, ClockPreferences) {
  struct {
    const char* format;  // null: the locale's
    int twenty_four;
    bool am_pm;
  } cases[] = {{nullptr, 0, true}, {"HH:mm:ss", 1, false}, {"h:mm:ss tt", 0, true},
               {"H:mm", 1, false}};
  for (const auto& c : cases) {
    // A null row writes nothing, so it has to come before the rows that store a format.
    if (c.format) set_user_format(c.format);
    // -1 is neither expected answer, so a call that leaves the output unwritten fails.
    int h24 = -1;
    bool am_pm = false;
    ReadTimeFormatPrefs(&h24, &am_pm);
    EXPECT_EQ(h24, c.twenty_four) << (c.format ? c.format : "locale");
    EXPECT_EQ(am_pm, c.am_pm) << (c.format ? c.format : "locale");
  }
}

TEST_F(UserTimeTest, StampTexts) {
  EXPECT_EQ(FormatStampText(""), "       - - -");
  EXPECT_EQ(FormatStampText(" 2026"), "       - - -");
  // A stamp is year, month, day and hour without gaps, then one character that is skipped,
  // whatever it is, then the minute. Hour 13 reads as 1 PM and hour 00 as 12 AM.
  EXPECT_EQ(FormatStampText("2026121513 05"), "12/15/2026 1:05 PM");
  EXPECT_EQ(FormatStampText("2026010200x09"), "01/02/2026 12:09 AM");
  set_user_format("HH:mm:ss");
  EXPECT_EQ(FormatStampText("2026121513 05"), "12/15/2026 13:05");
}

// Every list's dates and times: the user's short date and the user's clock without seconds.
TEST_F(UserTimeTest, MomentsFollowTheUsersClock) {
  const std::time_t afternoon = 1797253500;  // 2026-12-14 13:05 UTC
  // Thirteen hours earlier is 00:05 on the same day, the case where a 12-hour clock must say 12
  // and not 0.
  const std::time_t past_midnight = afternoon - 13 * 3600;
  const struct {
    const char* format;  // null: the locale's
    std::time_t when;
    const char* text;
  } cases[] = {
      {nullptr, afternoon, "12/14/2026 1:05 PM"},
      {nullptr, past_midnight, "12/14/2026 12:05 AM"},
      {"h:mm:ss tt", afternoon, "12/14/2026 1:05 PM"},
      {"hh:mm tt", past_midnight, "12/14/2026 12:05 AM"},
      {"HH:mm:ss", afternoon, "12/14/2026 13:05"},
      {"HH:mm:ss", past_midnight, "12/14/2026 00:05"},
      {"H:mm", past_midnight, "12/14/2026 0:05"},
  };
  // The last row's H:mm is still stored after the loop, so the stamp comparison that follows is
  // made on a 24-hour clock.
  for (const auto& c : cases) {
    if (c.format) set_user_format(c.format);
    EXPECT_EQ(FormatTimeText(c.when), c.text) << (c.format ? c.format : "locale");
  }
  // A stored stamp of the same minute reads the same.
  EXPECT_EQ(FormatStampText("2026121413:05"), FormatTimeText(afternoon));
}

TEST_F(UserTimeTest, DefaultJobNameCanNameAFile) {
  const std::time_t when = 1797253500;  // 2026-12-14 13:05 UTC
  // The date's slashes become dashes and the time's colon a dot, since Windows file names allow
  // neither.
  EXPECT_EQ(MakeDefaultJobName(when), "Backup of 12-14-2026 at 1.05 PM");
  set_user_format("HH:mm");
  EXPECT_EQ(MakeDefaultJobName(when), "Backup of 12-14-2026 at 13.05");
  const std::string now = MakeDefaultJobName();
  EXPECT_EQ(now.find_first_of("/:\\"), std::string::npos) << now;
}

class StartupTraceTest : public DesktopFixture {};

TEST_F(StartupTraceTest, OwnerOnlyFileEmptiedByTheFirstLineAndClosedByCommand) {
  const std::string path = program_ + "/quorkeeper.dbg";
  // The file exists beforehand with content and a wider mode, because a mode given when opening
  // applies only to newly created files; the trace has to tighten this one itself.
  write(path, "last run's start-up\n");
  ::chmod(path.c_str(), 0644);
  {
    startup_trace trace(path);
    EXPECT_EQ(trace.write("Starting"), 1);
    EXPECT_EQ(trace.write("Connecting to engine..."), 1);
    EXPECT_EQ(trace.write(trace_close_command), 0);
    EXPECT_EQ(trace.write("after the close"), 0);
  }
  EXPECT_EQ(mode_of(path), 0600u);
  std::ifstream in(path);
  const std::regex line_format(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d (0\d|1[0-2]):\d\d:\d\d (AM|PM): .*)");
  std::string line;
  std::vector<std::string> messages;
  while (std::getline(in, line)) {
    // The clock's colons are followed by digits, so the first colon with a blank after it ends the
    // time and the message starts two characters on.
    EXPECT_TRUE(std::regex_match(line, line_format)) << line;
    messages.push_back(line.substr(line.find(": ") + 2));
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"Starting", "Connecting to engine..."}));
}

TEST_F(StartupTraceTest, PlantedLinkIsNotFollowed) {
  const std::string target = root_.path() + "/victim";
  write(target, "keep");
  const std::string path = program_ + "/quorkeeper.dbg";
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  startup_trace trace(path);
  // A symbolic link at the trace's path makes the write return 0, and the file it points to keeps
  // its content.
  EXPECT_EQ(trace.write("Starting"), 0);
  EXPECT_EQ(read(target), "keep");
}

TEST_F(StartupTraceTest, ProgramTraceLivesInTheUsersStateFolder) {
  EXPECT_EQ(DebugTrace("Starting"), 1);
  const std::string path = state_ + "/quorkeeper/quorkeeper.dbg";
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_NE(read(path).find(" Starting\n"), std::string::npos);
  DebugTrace(trace_close_command);
}

}  // namespace
// The captions the program makes up read as the product's other titles do.
TEST(OwnTitles, TakeTheProductsFormOfATitle) {
  for (const char* title : own_titles) EXPECT_TRUE(is_title_case(title)) << title;
}

}  // namespace qr::desktop
