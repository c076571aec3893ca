// The backup wizard's completion page in a wizard of the test's own, against the real service
// of the harness: Backup Later adds the SCHEDULE.DBF row of each frequency (read with dbfread),
// a refused Finish keeps the page with its message, and with both boxes ticked the job is
// started once and scheduled once, a refused schedule starting nothing.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/control_client.h"
#include "control/desktop_objects.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/tests/service_session.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/job_wait.h"
#include "desktop/harness/wx_test_environment.h"
#include "desktop/schedule/schedule_codes.h"
#include "desktop/schedule/tests/fake_service.h"
#include "desktop/schedule/window/frequency_page.h"
#include "desktop/schedule/window/schedule_message.h"
#include "desktop/wizard/finish/window/completion_page.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;
using gui_test::wx_session;
using schedule::schedule_kind;

// Registered while static objects are set up, before the tests run. GoogleTest takes ownership of
// the environment and deletes it.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new gui_test::wx_test_environment);

// The first paint of what was just shown, then the display (gui_probe.h).
void screenshot(const std::string& name) {
  // Pictures are taken only when QR_SCREENSHOTS is set, so ordinary runs skip the wait for the
  // paint.
  if (!std::getenv("QR_SCREENSHOTS")) return;
  wx_session::pump_for(milliseconds(300));
  gui_test::save_display(name);
}

std::string home() { return harness_service::harness_home(); }
std::string drives() { return harness_service::harness_drives(); }

// One page in a wizard of its own, with a real service connection, a job record and a list of the
// messages shown. Each test picks the scheduler, runner and clock it passes to open.
class CompletionPage : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body but not TearDown, which is why TearDown checks the
  // window pointers before it uses them.
  void SetUp() override {
    ASSERT_TRUE(gui_test::wx_test_environment::ready());
    ASSERT_TRUE(connection_.connect()) << "no bus";
    ASSERT_TRUE(harness_service::open_service_session({}, false));
    // Messages are collected and answered with OK instead of being shown, since a modal box would
    // block the test. The hook captures this fixture, so TearDown must remove it.
    schedule::set_message_hook([this](const std::string& text, long) {
      messages_.push_back(text);
      return wxID_OK;
    });
    fsys::create_directories(home() + "/scripts/backup");
    fsys::create_directories(drives() + "/wizsets");
    fsys::create_directories(drives() + "/wizdata");
    // 3000 bytes of data, so that the job of the Backup Now test has a file to back up.
    std::ofstream(drives() + "/wizdata/a.txt") << std::string(3000, 'a');
    frame_ = new wxFrame(nullptr, wxID_ANY, "Quorkeeper", wxDefaultPosition, wxSize(700, 500));
    frame_->Show();
  }
  void TearDown() override {
    // The hook goes first, so that nothing said while the windows close reaches a fixture that is
    // about to end.
    schedule::set_message_hook(nullptr);
    if (wizard_) wizard_->Destroy();
    if (frame_) frame_->Destroy();
    // Destroy on a top-level window only marks it for deletion; pumping events lets wxWidgets
    // delete it before the next test.
    wx_session::pump_for(milliseconds(50));
  }

  // The page after an overview page, shown as the wizard moves on to it; its clock `now`.
  CWizCompletePropPage* open(schedule::schedule_service& scheduler, backup_runner& runner,
                             std::time_t now) {
    wizard_ = new wxWizard(frame_, wxID_ANY, "Backup Wizard");
    wizard_->SetPageSize(wizard_->FromDIP(wxSize(560, 400)));
    auto* overview = new wxWizardPageSimple(wizard_);
    // The clock is a fixed value rather than the real time, so the test can work out the same
    // schedule key as the page.
    completion_services services{scheduler, runner, defaults_, [this] { ++finished_; },
                                 [now] { return now; }};
    auto* page = new CWizCompletePropPage(wizard_, job_, services);
    // The completion page gets a previous page but no next one, and that is what makes a forward
    // move from it count as Finish.
    wxWizardPageSimple::Chain(overview, page);
    wizard_->GetPageAreaSizer()->Add(overview);
    wizard_->GetPageAreaSizer()->Add(page);
    // Show is used and not RunWizard, whose modal loop would not return to the test.
    wizard_->Show();
    wizard_->ShowPage(overview);
    // Moving forward sends the page its changed event with a forward direction, which runs Arrive
    // as it does for a user.
    wizard_->ShowPage(page, true);
    return page;
  }

  // Finish, as the wizard's button sends it: whether the wizard may close.
  static bool press_finish(CWizCompletePropPage* page) {
    // The event goes straight to the page, so only its veto is seen and the wizard itself does not
    // close. That leaves the page alive for a second press.
    wxWizardEvent finish(wxEVT_WIZARD_PAGE_CHANGING, wxID_ANY, true, page);
    page->GetEventHandler()->ProcessEvent(finish);
    return finish.IsAllowed();
  }

  // Backup Later of kind `index`, named `name`, starting tomorrow at 22:05.
  static void plan_later(CWizCompletePropPage* page, int index, const std::string& name) {
    // Can be called again on the same page to put every field back to a good value. ChooseType
    // builds a new frequency page, so a weekday has to be ticked after this call.
    page->SetBackupLater(true);
    page->ChooseType(index);
    static_cast<wxTextCtrl*>(page->FindWindow(completion_id::job_name))
        ->ChangeValue(wxString::FromUTF8(name));
    // Counted from the real date, not from the page's clock, which clock_at sets months back; the
    // start therefore passes the check.
    wxDateTime tomorrow = wxDateTime::Now() + wxDateSpan::Day();
    tomorrow.SetHour(22).SetMinute(5);
    static_cast<wxDatePickerCtrl*>(page->FindWindow(completion_id::start_date))->SetValue(tomorrow);
    static_cast<clock_picker*>(page->FindWindow(completion_id::start_time))->SetValue(tomorrow);
  }

  // A job file that backs up the data folder to a set named after it.
  std::string write_job(const std::string& name) {
    // Writes the script and also fills job_, which Finish reads. A successful Finish resets job_,
    // so each new wizard needs this call again.
    const std::string path = home() + "/scripts/backup/" + name + ".qkp";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\r\n<dataset><bkpscript operation=\"backup\" "
                           "name=\""
                        << name << "\"/><writedevice>disk://C:\\wizsets\\" << name
                        << ".qk7</writedevice><operations compress_files=\"N\"/><inclusions>"
                           "<path><s>C:<s checked=\"1\">wizdata</s></s></path></inclusions>"
                           "</dataset>\r\n";
    job_.script_path = path;
    job_.job_name = name;
    job_.destination = "C:\\wizsets";
    return path;
  }

  // REC_TYPE of the SCHEDULE.DBF rows of key `key`.
  static std::vector<std::string> schedule_types(const std::string& key) {
    std::vector<std::string> types;
    // A row arrives as "REC_ID|REC_TYPE". Matching the key with its bar avoids a longer key that
    // begins the same way, and the part after the bar is the type.
    for (const std::string& row :
         gui_test::table_rows(home() + "/Data/SCHEDULE.DBF", {"REC_ID", "REC_TYPE"}))
      if (row.starts_with(key + "|")) types.push_back(row.substr(key.size() + 1));
    return types;
  }
  // The catalogue rows of the set `name` wrote.
  static size_t set_rows(const std::string& name) {
    // Has to equal the writedevice text that write_job puts in the script, character for
    // character, or no row is counted.
    const std::string url = "disk://C:\\wizsets\\" + name + ".qk7";
    size_t n = 0;
    for (const std::string& row :
         gui_test::table_rows(home() + "/Data/JobsTable.dbf", {"BKPSET_PTH"}))
      n += row == url;
    return n;
  }

  // A clock of its own per test, months back, so that its schedule keys are none that other
  // tests make and tomorrow's start lies ahead of it.
  static std::time_t clock_at(int minutes) {
    const std::time_t now = std::time(nullptr);
    // Rounded down to a whole minute, then 300 days back, then moved on by the given minutes. Keys
    // change with the minute, so tests need different numbers: the frequency loop uses 0 to 8 and
    // the others 20, 30 and 40.
    return now - now % 60 - 86400 * 300 + minutes * 60;
  }

  control::client connection_;
  // Built from connection_, so it has to be declared after it: members are initialised in the
  // order of their declaration.
  schedule::client_schedule_service service_{connection_};
  harness_service::tray_stand_in tray_;
  OptionsRecord defaults_;
  WizardJobRecord job_;
  int finished_ = 0;
  std::vector<std::string> messages_;
  wxFrame* frame_ = nullptr;
  wxWizard* wizard_ = nullptr;
};

// Counts calls and accepts none. It serves the tests that must start no job, where a stray run
// would keep the page open as well.
class refusing_runner : public backup_runner {
 public:
  bool run(const std::string&, const std::string&, bool) override {
    ++runs;
    return false;
  }
  int runs = 0;
};

TEST_F(CompletionPage, BackupLaterAddsTheScheduleOfEachFrequency) {
  refusing_runner runner;
  // The type list's entries and the tables' codes of their kinds.
  const char* table_codes[] = {"4", "2", "1", "5", "3"};
  for (int index = 0; index < completion_type_count; ++index) {
    SCOPED_TRACE(index);
    write_job("WizFreq" + std::to_string(index));
    // Clocks two minutes apart give each frequency a key of its own, so the rows read back below
    // belong to this pass only.
    const std::time_t now = clock_at(index * 2);
    CWizCompletePropPage* page = open(service_, runner, now);
    plan_later(page, index, job_.job_name);
    ASSERT_EQ(page->FrequencyPage()->kind(), completion_kind(index));
    // A weekly schedule without a day is refused, so one is ticked, on the page that plan_later
    // has just built.
    if (completion_kind(index) == schedule_kind::weekly)
      static_cast<wxCheckBox*>(page->FrequencyPage()->FindWindow(schedule::page_id::weekdays[3]))
          ->SetValue(true);
    if (index == 0) screenshot("wizard_completion_page");
    EXPECT_TRUE(press_finish(page)) << (messages_.empty() ? "" : messages_.back());
    // Comparing the whole list also checks that there is exactly one row for the key, not merely
    // one of the right type.
    EXPECT_EQ(schedule_types(completion_schedule_key(now)),
              (std::vector<std::string>{table_codes[index]}));
    EXPECT_TRUE(job_.script_path.empty()) << "the job record is reset after Finish";
    wizard_->Destroy();
    // Cleared so that TearDown does not destroy the same wizard again after the last pass.
    wizard_ = nullptr;
  }
  // The finished callback ran once for each type, though no job was started.
  EXPECT_EQ(finished_, completion_type_count);
  EXPECT_EQ(runner.runs, 0);
}

// Each step clears the last complaint and brings in the next: no box ticked, a weekly schedule
// with no day, a blank name, then a start in the past. All of them use one page, so a refusal must
// leave it usable.
TEST_F(CompletionPage, ARefusedFinishKeepsThePageWithItsMessage) {
  refusing_runner runner;
  write_job("WizRefused");
  const std::time_t now = clock_at(20);
  CWizCompletePropPage* page = open(service_, runner, now);
  EXPECT_FALSE(press_finish(page));
  EXPECT_EQ(messages_.back(), no_backup_time_text);

  plan_later(page, completion_index(schedule_kind::weekly), "WizRefused");
  EXPECT_FALSE(press_finish(page));
  EXPECT_EQ(messages_.back(), schedule::no_weekday_text);

  plan_later(page, completion_index(schedule_kind::daily), " ");
  EXPECT_FALSE(press_finish(page));
  EXPECT_EQ(messages_.back(), schedule::no_job_text);

  plan_later(page, completion_index(schedule_kind::daily), "WizRefused");
  // Only the day is moved and the time stays 22:05. Even if the page's clock reads just after
  // midnight, 22:05 on the day before is about two hours in the past.
  static_cast<wxDatePickerCtrl*>(page->FindWindow(completion_id::start_date))
      ->SetValue(wxDateTime(now) - wxDateSpan::Day());
  EXPECT_FALSE(press_finish(page));
  EXPECT_EQ(messages_.back(), schedule::past_start_text);

  // No row under this clock's key: none of the four presses reached the table.
  EXPECT_TRUE(schedule_types(completion_schedule_key(now)).empty());
  EXPECT_EQ(finished_, 0);
  // Unlike after a successful Finish, the job record is kept, so the user can correct the page and
  // press again.
  EXPECT_EQ(job_.script_path, home() + "/scripts/backup/WizRefused.qkp");
}

TEST_F(CompletionPage, BothBoxesStartTheJobOnceAndScheduleItOnce) {
  ASSERT_TRUE(gui_test::job_ends(connection_));
  saved_script_runner runner(frame_);
  write_job("WizBoth");
  const std::time_t now = clock_at(30);
  CWizCompletePropPage* page = open(service_, runner, now);
  plan_later(page, completion_index(schedule_kind::daily), "WizBoth");
  // Set after plan_later, which touches only the Backup Later side, so both boxes are ticked when
  // Finish is pressed.
  page->SetBackupNow(true);
  ASSERT_TRUE(press_finish(page)) << (messages_.empty() ? "" : messages_.back());
  ASSERT_TRUE(gui_test::job_ends(connection_));
  // Finish pressed again starts and schedules nothing more.
  EXPECT_TRUE(press_finish(page));
  // Checked again before counting, so that a second job, had one been started, would have left its
  // catalogue row by then.
  ASSERT_TRUE(gui_test::job_ends(connection_));
  EXPECT_EQ(set_rows("WizBoth"), 1u);
  // "1" is the table's code for daily, and a single entry shows that the second press added no
  // row.
  EXPECT_EQ(schedule_types(completion_schedule_key(now)), (std::vector<std::string>{"1"}));
}

TEST_F(CompletionPage, ARefusedScheduleStartsNoJob) {
  ASSERT_TRUE(gui_test::job_ends(connection_));
  saved_script_runner runner(frame_);
  // Only the scheduler is a double. The runner is the real one, so a job started by mistake would
  // reach the engine and show in its status or in the catalogue.
  schedule::testing::fake_service refusing;
  refusing.refuse_with = control::e_accessdenied;
  write_job("WizNoStart");
  CWizCompletePropPage* page = open(refusing, runner, clock_at(40));
  plan_later(page, completion_index(schedule_kind::hourly), "WizNoStart");
  page->SetBackupNow(true);
  EXPECT_FALSE(press_finish(page));
  ASSERT_FALSE(messages_.empty());
  EXPECT_NE(messages_.back().find("did not take the schedule"), std::string::npos);
  // Gives a wrongly started job half a second to show itself; looking at once could miss it.
  wx_session::pump_for(milliseconds(500));
  _QR_STATUS status{};
  ASSERT_EQ(connection_.GetStatus(status), control::s_ok);
  EXPECT_EQ(status.JobInProgress, 0);
  EXPECT_EQ(set_rows("WizNoStart"), 0u);
  EXPECT_FALSE(job_.script_path.empty()) << "the job stays for another Finish";
}

}  // namespace
}  // namespace qr::desktop
