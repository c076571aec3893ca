/*
 * Checks how the add and edit dialog's fields become a scheduler request, how stored settings
 * become fields again, and how refusals are told. The fixture holds a valid daily form and a fixed
 * clock; each test changes a few fields and calls fill(), which gives "" or the message for the
 * user. The later tests need no form: they cover the request record, sending it through the fake
 * service, and the look into a job file for the tape marker.
 */
#include "desktop/schedule/schedule_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "desktop/schedule/tests/fake_service.h"
#include "platform/fs/tests/pipe_release.h"
#include "scheduler/planner_codes.h"

namespace qr::desktop::schedule {
namespace {

constexpr char scripts[] = "C:\\home\\scripts\\backup\\";

class ScheduleForm : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The half minute makes the rounding visible: the dialog picks whole minutes, while the clock
    // carries seconds. The zone is set first because the conversion of picked times depends on it.
    now = start_time({2026, 12, 15, 12, 30}) + 30;  // 12:30:30
    form.job_name = "Nightly";
    form.entry.kind = schedule_kind::daily;
    form.start = {2026, 12, 15, 13, 0};
  }
  std::string fill() { return fill_request(form, settings, request, now, scripts); }

  std::time_t now = 0;
  schedule_form form;
  _QR_SCH_SETTINGS settings{};
  _QR_SCH_REC request{};
};

TEST_F(ScheduleForm, ChecksRunInOrderAndEachKeepsTheDialogOpen) {
  // Several faults are present at once, and each step mends just the one reported, so the order of
  // the messages proves the order of the checks: frequency, start, job, weekday.
  form.entry.kind = schedule_kind::none;
  form.start = {2020, 1, 1, 0, 0};
  form.job_name = " ";
  EXPECT_EQ(fill(), no_frequency_text);
  form.entry.kind = schedule_kind::weekly;
  EXPECT_EQ(fill(), past_start_text);
  form.start = {2026, 12, 15, 13, 0};
  EXPECT_EQ(fill(), no_job_text);
  form.job_name = "Nightly";
  EXPECT_EQ(fill(), no_weekday_text);
  EXPECT_EQ(request.action, 0) << "nothing is filled before every check passed";
  form.entry.days[3] = true;
  EXPECT_EQ(fill(), "");
}

TEST_F(ScheduleForm, AStartOneMinuteAgoIsTakenTwoMinutesAgoIsNot) {
  // With the clock at 12:30:30, 12:29 lies 90 seconds back and is still accepted, while 12:28 lies
  // 150 seconds back and is refused.
  form.start = {2026, 12, 15, 12, 29};
  EXPECT_EQ(fill(), "");
  form.start = {2026, 12, 15, 12, 28};
  EXPECT_EQ(fill(), past_start_text);
}

TEST_F(ScheduleForm, OutOfRangeValuesAreRefusedBeforeSending) {
  // The accepted intervals end at 24 for hourly, 7 for daily, 52 for weekly and 12 for monthly.
  // Zero, signs, trailing letters and an empty field are refused, but a one time schedule ignores
  // the interval altogether.
  const struct {
    schedule_kind kind;
    const char* interval;
    const char* day;
    bool taken;
  } cases[] = {
      {schedule_kind::hourly, "24", "1", true},   {schedule_kind::hourly, "25", "1", false},
      {schedule_kind::hourly, "0", "1", false},   {schedule_kind::daily, "7", "1", true},
      {schedule_kind::daily, "8", "1", false},    {schedule_kind::daily, "", "1", false},
      {schedule_kind::daily, "2x", "1", false},   {schedule_kind::daily, "-1", "1", false},
      {schedule_kind::weekly, "52", "1", true},   {schedule_kind::weekly, "53", "1", false},
      {schedule_kind::monthly, "12", "31", true}, {schedule_kind::monthly, "13", "1", false},
      {schedule_kind::monthly, "1", "40", false}, {schedule_kind::monthly, "1", "0", false},
      {schedule_kind::one_time, "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(list_text(c.kind)) + " " + c.interval + " " + c.day);
    form.entry.kind = c.kind;
    form.entry.interval = c.interval;
    form.entry.day_of_month = c.day;
    // One weekday is ticked so that the weekly cases can fail only on their interval.
    form.entry.days = {true, false, false, false, false, false, false};
    EXPECT_EQ(fill().empty(), c.taken);
  }
}

TEST_F(ScheduleForm, AnAddCarriesItsKindFieldsAndAKeyOfEightDigits) {
  // A small clock value shows the key's form: the time in hexadecimal, padded with zeros to eight
  // digits.
  now = 0x00abcdef;
  form.start = picked_of(now + 3600);
  // The spaces around the 2 are deliberate: the interval is read without them.
  form.entry = {schedule_kind::weekly, " 2 ", "1", {true, false, true, false, false, false, true}};
  form.overwrite = true;
  ASSERT_EQ(fill(), "");
  EXPECT_EQ(request.action, action_add);
  EXPECT_EQ(request.RecType, 3);
  EXPECT_EQ(request.TimeBetweenBackups, 2);
  const int32_t days[7] = {1, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(request.DayofWeek, days, sizeof days), 0);
  EXPECT_STREQ(request.RecID, "00abcdef");
  EXPECT_STREQ(request.SchName, "Nightly");
  EXPECT_STREQ(request.scriptpath, "C:\\home\\scripts\\backup\\Nightly.qkp");
  EXPECT_EQ(request.bOverwrite, 1);
  // The picked time has no seconds: the clock plus an hour is 11262975, which is 15 past a minute,
  // so 11262960 is sent.
  EXPECT_EQ(request.StartDate, now + 3600 - (now + 3600) % 60);
}

TEST_F(ScheduleForm, AModifySendsTheEditedKeyAndTheChosenScript) {
  std::strcpy(settings.strRecID, "6a1b2c3d");
  std::strcpy(settings.strScriptPath, "C:\\old\\Old.qkp");
  // The same kind changes its number on the way through: monthly is read as 2 from the settings
  // and leaves as 4 in the request.
  settings.iRecType = 2;  // monthly in the settings numbering
  settings.iTimeBetweenBackups = 3;
  settings.iDayOfMonth = 15;
  settings.lNextRunDate = int32_t(now + 7200);
  form = form_of_settings(settings, now);
  EXPECT_EQ(form.job_name, "Old");
  EXPECT_EQ(form.entry.kind, schedule_kind::monthly);
  // Browse chose another job.
  form.script_path = "C:\\home\\scripts\\backup\\Other.qkp";
  form.job_name = job_name_of_path(form.script_path);
  ASSERT_EQ(fill(), "");
  EXPECT_EQ(request.action, action_modify);
  // The key comes from the settings and not from the clock, so the existing schedule is changed
  // even though its script and name are new.
  EXPECT_STREQ(request.RecID, "6a1b2c3d");
  EXPECT_STREQ(request.scriptpath, "C:\\home\\scripts\\backup\\Other.qkp");
  EXPECT_STREQ(request.SchName, "Other");
  EXPECT_EQ(request.RecType, 4);
  EXPECT_EQ(request.DayOfMonth, 15);
  EXPECT_EQ(request.TimeBetweenBackups, 3);
}

TEST_F(ScheduleForm, AScheduleWithoutNextRunStartsNow) {
  // A next run of -1 means there is none, so the form offers the present minute: 12:30:30 becomes
  // 12:30:00.
  settings.lNextRunDate = -1;
  const picked_time p = form_of_settings(settings, now).start;
  EXPECT_EQ(start_time(p), now - now % 60);
}

TEST(ScheduleRequest, AScriptPathLeftByAnotherCallerIsForgotten) {
  _QR_SCH_REC request{};
  std::strcpy(request.scriptpath, "C:\\earlier\\Job.qkp");
  // The flag tells whether the path already in the record is to be kept; without it a path from an
  // earlier use would travel with the new request.
  begin_request(request, true);
  EXPECT_STREQ(request.scriptpath, "C:\\earlier\\Job.qkp");
  begin_request(request, false);
  EXPECT_STREQ(request.scriptpath, "");
}

TEST(ScheduleRequest, RefusalsOfTheSchedulerAndTheBusAreTold) {
  testing::fake_service service;
  _QR_SCH_REC request{};
  EXPECT_EQ(send_request(service, request), "");
  // Each refusal code must give some message, including negative ones, or the dialog would take
  // the request as accepted.
  for (int code : {planner::code::bad_interval, planner::code::bad_day_of_month,
                   planner::code::no_weekday, planner::code::no_start_time, -1, -280}) {
    service.ret_code = code;
    EXPECT_NE(send_request(service, request), "") << code;
  }
  service.refuse_with = control::e_accessdenied;
  EXPECT_NE(send_request(service, request).find("refused by the service"), std::string::npos);
}

TEST(ScheduleRequest, TheTapeMarkerIsLookedForInTheFileGiven) {
  const std::string folder = ::testing::TempDir();
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the file is examined.
  std::ofstream(folder + "/tape.qkp") << "<dataset><devinfo type=\"Tape\" name=\"t\"/></dataset>";
  std::ofstream(folder + "/disk.qkp") << "<dataset><devinfo type=\"Disk\"/></dataset>";
  EXPECT_TRUE(job_writes_to_tape(folder + "/tape.qkp"));
  EXPECT_FALSE(job_writes_to_tape(folder + "/disk.qkp"));
  EXPECT_FALSE(job_writes_to_tape(folder + "/missing.qkp"));
}

// A pipe picked in Browse would hold the dialog until someone wrote to it: it is refused at
// once, and the user is told what was picked.
TEST(ScheduleRequest, APipePickedAsTheJobFileIsRefusedAtOnce) {
  const std::string pipe = ::testing::TempDir() + "/picked-pipe.qkp";
  ::unlink(pipe.c_str());
  // Opening a pipe for reading normally blocks until a writer appears, which is why the look runs
  // under read_bounded. A pipe left by an earlier run is removed first, since mkfifo fails on an
  // existing path.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string problem;
  bool waited = false;
  EXPECT_FALSE(qr::testing::read_bounded(
      pipe, [&] { return job_writes_to_tape(pipe, &problem); }, waited));
  EXPECT_FALSE(waited) << "the look at the file waited on the pipe";
  EXPECT_NE(problem.find(pipe), std::string::npos) << problem;
  EXPECT_NE(problem.find("not a file"), std::string::npos) << problem;
  ::unlink(pipe.c_str());
  std::string none;
  EXPECT_FALSE(job_writes_to_tape(::testing::TempDir() + "/missing.qkp", &none));
  EXPECT_EQ(none, "") << "a missing file is no problem to tell";
}

}  // namespace
}  // namespace qr::desktop::schedule
