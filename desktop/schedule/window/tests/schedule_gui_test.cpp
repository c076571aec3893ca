// The schedule windows in the test's own process, against the real service of the harness:
// schedules added through the Schedule Options dialog reach SCHEDULE.DBF and the view, Save
// stays open on a check or a refusal, the view's commands act on the keys selected, Run Now
// runs the job, and deleting a run's log is the service's decision (SCHLOGS.DBF and the job
// table's LOG_PTH, read with dbfread). Message boxes are answered by a recorder.
//
// With QR_SCREENSHOTS naming a folder, the windows are saved there as PNG files for people to
// look at.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/qrcatalog.h"
#include "control/control_client.h"
#include "desktop/app/registry_key.h"
#include "desktop/controls/entry_text_area.h"
#include "desktop/harness/button_row_probe.h"
#include "desktop/harness/edge_probe.h"
#include "desktop/harness/gtk_probe.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/wx_test_environment.h"
#include "desktop/schedule/schedule_codes.h"
#include "desktop/schedule/window/frequency_page.h"
#include "desktop/schedule/window/schedule_logs_dialogs.h"
#include "desktop/schedule/window/schedule_message.h"
#include "desktop/schedule/window/schedule_options_dialog.h"
#include "desktop/schedule/window/schedule_view.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::desktop::schedule {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;
using gui_test::wx_session;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new gui_test::wx_test_environment);

std::string home() { return std::getenv("QR_HOME"); }
std::string data(const char* table) { return home() + "/Data/" + table; }

bool contains(const std::vector<std::string>& rows, const std::string& row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// The first paint of what was just shown, then the display (gui_probe.h).
void screenshot(const std::string& name) {
  if (!std::getenv("QR_SCREENSHOTS")) return;
  wx_session::pump_for(milliseconds(300));
  gui_test::save_display(name);
}

// Listings through one connection, changes through another: a user who sees the schedule
// log but administers nothing.
class split_service : public schedule_service {
 public:
  split_service(schedule_service& reader, schedule_service& changer)
      : reader_(reader), changer_(changer) {}
  control::hresult SchUpdate(_QR_SCH_REC& r) override { return changer_.SchUpdate(r); }
  control::hresult SchDisplayQueue(_QR_SCH_QUEUE& q) override {
    return reader_.SchDisplayQueue(q);
  }
  control::hresult SchGetSettings(_QR_SCH_SETTINGS& s) override {
    return reader_.SchGetSettings(s);
  }
  std::string last_error() const override { return changer_.last_error(); }

 private:
  schedule_service& reader_;
  schedule_service& changer_;
};

class ScheduleWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gui_test::wx_test_environment::ready());
    ASSERT_TRUE(connection_.connect()) << "no bus";
    messages_.clear();
    set_message_hook([this](const std::string& text, long) {
      messages_.push_back(text);
      return wxID_YES;
    });
    fsys::create_directories(home() + "/scripts/backup");
    fsys::create_directories(drives() + "/sets");
    fsys::create_directories(drives() + "/sched-data");
    std::ofstream(drives() + "/sched-data/a.txt") << std::string(2000, 'a');
    std::u16string db;
    ASSERT_EQ(fs::to_windows_path(home() + "/Data", db), fs::ok);
    OpenTablesUI(fs::to_utf8(db).c_str());
    frame_ = new wxFrame(nullptr, wxID_ANY, "Quorkeeper", wxDefaultPosition, wxSize(1000, 600));
  }
  void TearDown() override {
    set_message_hook(nullptr);
    if (frame_) frame_->Destroy();
    wx_session::pump_for(milliseconds(50));
    CloseTablesUI();
  }

  static std::string drives() { return std::string(std::getenv("QR_HARNESS_STATE")) + "/drives"; }

  // A saved backup job of the data folder, to disk (the set named `set`, else after the job)
  // or (`tape`) to the tape drive.
  std::string write_job(const std::string& name, bool tape = false, std::string set = {}) {
    if (set.empty()) set = name;
    const std::string path = home() + "/scripts/backup/" + name + ".qkp";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\r\n<dataset><bkpscript operation=\"backup\" "
                           "name=\""
                        << name << "\"/>"
                        << (tape ? "<devinfo type=\"Tape\" name=\"tape0\"/>" : "")
                        << "<writedevice>disk://C:\\sets\\" << set
                        << ".qk7</writedevice><operations compress_files=\"N\"/><inclusions>"
                           "<path><s>C:<s checked=\"1\">sched-data</s></s></path></inclusions>"
                           "</dataset>\r\n";
    return path;
  }

  // Adds a weekly schedule straight through the service; its key.
  std::string add_direct(const std::string& name, unsigned key) {
    _QR_SCH_REC r{};
    r.action = action_add;
    r.RecType = request_type(schedule_kind::weekly);
    std::snprintf(r.RecID, sizeof r.RecID, "%08x", key);
    std::snprintf(r.SchName, sizeof r.SchName, "%s", name.c_str());
    std::u16string script;
    EXPECT_EQ(fs::to_windows_path(write_job(name), script), fs::ok);
    std::snprintf(r.scriptpath, sizeof r.scriptpath, "%s", fs::to_utf8(script).c_str());
    r.StartDate = int32_t(std::time(nullptr) + 86400);
    r.TimeBetweenBackups = 1;
    r.DayofWeek[2] = 1;
    EXPECT_EQ(service_.SchUpdate(r), control::s_ok) << service_.last_error();
    EXPECT_EQ(r.RetCode, 1);
    return r.RecID;
  }

  std::vector<std::string> schedule_rows() {
    return gui_test::table_rows(data("SCHEDULE.DBF"),
                                {"REC_ID", "REC_TYPE", "SCH_NAME", "NUM_WKS", "NUM_HRS",
                                 "NUM_DAYS", "NUM_MONS", "DAY_OF_MON", "MON_IND", "FRI_IND"});
  }
  bool has_key(const std::string& key) {
    for (const std::string& row : gui_test::table_rows(data("SCHEDULE.DBF"), {"REC_ID"}))
      if (row == key) return true;
    return false;
  }

  // The job keys of the logged runs of schedule `name` (SCHLOGS.DBF).
  std::vector<std::string> runs_of(const std::string& name) {
    std::vector<std::string> keys;
    for (const std::string& row : gui_test::table_rows(data("SCHLOGS.DBF"), {"SCH_NAME", "REC_ID"}))
      if (row.rfind(name + "|", 0) == 0) keys.push_back(row.substr(name.size() + 1));
    return keys;
  }
  // LOG_PTH of job `key` (JobsTable.dbf), "(no row)" when it has none.
  std::string log_path_of(const std::string& key) {
    for (const std::string& row : gui_test::table_rows(data("JobsTable.dbf"), {"REC_ID", "LOG_PTH"}))
      if (row.rfind(key + "|", 0) == 0) return row.substr(key.size() + 1);
    return "(no row)";
  }
  // Run Now on the view's row of schedule `name`, then waits for its run number `runs`.
  bool run_now_and_wait(schedule_view* view, const std::string& name, size_t runs) {
    view->reload();
    for (const queue_row& row : view->rows())
      if (row.name == name) select_keys(view, {row.key});
    menu_command(view, view_id::run_now);
    return wx_session::pump_until([&] { return runs_of(name).size() >= runs; },
                                  milliseconds(90000));
  }

  // The Schedule Options dialog on the schedule `key`, as the view's Edit opens it; null when
  // the service has no settings for it.
  schedule_options_dialog* open_for_edit(const std::string& key) {
    _QR_SCH_SETTINGS& settings = shared_schedule_settings();
    settings = {};
    key.copy(settings.strRecID, 8);
    if (service_.SchGetSettings(settings) != control::s_ok || settings.RetCode != 1)
      return nullptr;
    schedule_options_setup setup;
    setup.editing = true;
    auto* dialog = new schedule_options_dialog(frame_, service_, setup, home());
    dialog->Show();
    return dialog;
  }

  schedule_view* make_view() {
    auto* view = new schedule_view(frame_, wxID_ANY, service_, home());
    frame_->Show();
    view->SetSize(frame_->GetClientSize());
    return view;
  }
  static void select_keys(schedule_view* view, const std::vector<std::string>& keys) {
    for (size_t i = 0; i < view->rows().size(); ++i) {
      const bool wanted =
          std::find(keys.begin(), keys.end(), view->rows()[i].key) != keys.end();
      view->list()->SetItemState(long(i), wanted ? wxLIST_STATE_SELECTED : 0,
                                 wxLIST_STATE_SELECTED);
    }
  }
  static void menu_command(wxWindow* window, int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    window->GetEventHandler()->ProcessEvent(e);
  }
  static void set_field(wxWindow* page, int id, const char* text) {
    auto* field = dynamic_cast<wxTextCtrl*>(page->FindWindow(id));
    ASSERT_NE(field, nullptr) << id;
    field->SetValue(text);
  }

  control::client connection_;
  client_schedule_service service_{connection_};
  catalog_job_table jobs_;
  wxFrame* frame_ = nullptr;
  std::vector<std::string> messages_;
};

TEST_F(ScheduleWindows, TheViewsCommandButtonsShareOneLookAndKeepApart) {
  schedule_view* view = make_view();
  view->Layout();
  gui_test::expect_command_buttons(*view, {"&Add...", "&Edit...", "&Delete", "&Logs", "&Refresh"},
                                   "schedule view");
}

// A service with nothing scheduled.
class empty_service : public schedule_service {
 public:
  control::hresult SchUpdate(_QR_SCH_REC& r) override {
    r.RetCode = 0;
    return control::s_ok;
  }
  control::hresult SchDisplayQueue(_QR_SCH_QUEUE& q) override {
    q.RetCode = 0;
    return control::s_ok;
  }
  control::hresult SchGetSettings(_QR_SCH_SETTINGS& s) override {
    s.RetCode = 0;
    return control::s_ok;
  }
  std::string last_error() const override { return {}; }
};

// Nothing scheduled: the view's list says so and offers no Edit or Delete; once a schedule is
// listed, the hint goes.
TEST_F(ScheduleWindows, TheViewsEmptyListSaysNothingIsScheduled) {
  empty_service nothing;
  auto* empty = new schedule_view(frame_, wxID_ANY, nothing, home());
  frame_->Show();
  empty->SetSize(frame_->GetClientSize());
  EXPECT_TRUE(empty->rows().empty());
  ASSERT_TRUE(empty->hint().shown());
  EXPECT_EQ(empty->hint().text(), no_schedules_hint);
  EXPECT_FALSE(empty->FindWindow(view_id::delete_button)->IsEnabled());
  EXPECT_FALSE(empty->FindWindow(view_id::edit_button)->IsEnabled());
  screenshot("schedule-view-empty");
  empty->Destroy();

  add_direct("Listed job", unsigned(std::time(nullptr)) + 0x800000);
  schedule_view* view = make_view();
  ASSERT_FALSE(view->rows().empty());
  EXPECT_FALSE(view->hint().shown());
}

TEST_F(ScheduleWindows, TheListKeepsTheEdgeOfEveryView) {
  schedule_view* view = make_view();
  view->Layout();
  gui_test::expect_list_at_window_edge(*view, *view->list(), "schedule view");
}

// Each kind's number fields are as wide as GTK asks for them, draw their largest value with a
// digit's room to spare, and stand apart from their spin buttons.
TEST_F(ScheduleWindows, EveryNumberFieldHasTheRoomOfItsLargestValue) {
  const struct {
    schedule_kind kind;
    std::vector<std::pair<int, int>> fields;  // field, spin
    field_range range;
  } cases[] = {
      {schedule_kind::hourly, {{page_id::hours, page_id::hours_spin}}, hours_range},
      {schedule_kind::daily, {{page_id::days, page_id::days_spin}}, days_range},
      {schedule_kind::weekly, {{page_id::weeks, page_id::weeks_spin}}, weeks_range},
      {schedule_kind::monthly,
       {{page_id::day_of_month, page_id::day_of_month_spin}, {page_id::months, page_id::months_spin}},
       day_of_month_range},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(list_text(c.kind));
    auto* dialog = new schedule_options_dialog(frame_, service_, {}, home());
    dialog->Show();
    dialog->choose_type(list_entry(c.kind));
    frequency_page* page = dialog->page();
    ASSERT_TRUE(wx_session::pump_until([&] { return page->IsShownOnScreen(); }));
    wx_session::pump_for(milliseconds(100));
    for (const auto& [field_id, spin_id] : c.fields) {
      auto* field = dynamic_cast<wxTextCtrl*>(page->FindWindow(field_id));
      wxWindow* spin = page->FindWindow(spin_id);
      ASSERT_TRUE(field && spin) << field_id;
      const wxString largest = wxString::Format("%d", c.range.high);
      EXPECT_GE(field->GetSize().x, gui_test::least_width(*field)) << field_id;
      EXPECT_GE(entry_text_width(*field), field->GetTextExtent(largest + "0").x) << field_id;
      EXPECT_GT(spin->GetPosition().x, field->GetRect().GetRight() + 1) << field_id;
    }
    dialog->Destroy();
  }
}

TEST_F(ScheduleWindows, EachKindSavedThroughTheDialogReachesTheTableAndTheView) {
  const std::string job = write_job("Dialog job");
  const struct {
    schedule_kind kind;
    int interval_id;
    const char* too_big;
    const char* value;
    const char* expected;  // REC_TYPE, NUM_WKS, NUM_HRS, NUM_DAYS, NUM_MONS, DAY_OF_MON
  } cases[] = {
      {schedule_kind::weekly, page_id::weeks, "53", "2", "5|Dialog job|2|0|0|0|0|1|1"},
      {schedule_kind::hourly, page_id::hours, "25", "6", "2|Dialog job|0|6|0|0|0|0|0"},
      {schedule_kind::daily, page_id::days, "8", "3", "1|Dialog job|0|0|3|0|0|0|0"},
      {schedule_kind::monthly, page_id::months, "13", "4", "3|Dialog job|0|0|0|4|15|0|0"},
      {schedule_kind::one_time, 0, nullptr, nullptr, "4|Dialog job|0|0|0|0|0|0|0"},
  };
  unsigned serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(list_text(c.kind));
    messages_.clear();
    auto* dialog = new schedule_options_dialog(frame_, service_, {}, home());
    dialog->Show();
    dialog->choose_type(list_entry(c.kind));
    dialog->choose_job_file(job);
    frequency_page* page = dialog->page();
    if (c.kind == schedule_kind::weekly) {
      page->show_entry({c.kind, "1", "1", {false, true, false, false, false, true, false}});
    }
    if (c.kind == schedule_kind::monthly) set_field(page, page_id::day_of_month, "15");
    if (c.too_big) {
      set_field(page, c.interval_id, c.too_big);
      EXPECT_FALSE(dialog->save());
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_NE(messages_[0].find("must be a number from 1 to"), std::string::npos)
          << messages_[0];
      EXPECT_TRUE(dialog->IsShown());
      set_field(page, c.interval_id, c.value);
    }
    if (serial++ == 0) screenshot("schedule-options-weekly");
    ASSERT_TRUE(dialog->save()) << (messages_.empty() ? "" : messages_.back());
    const std::string key = shared_schedule_request().RecID;
    dialog->Destroy();
    EXPECT_TRUE(contains(schedule_rows(), key + "|" + c.expected))
        << ::testing::PrintToString(schedule_rows());
    // Keys are seconds: the next add must not meet this one's.
    ::sleep(1);
  }

  schedule_view* view = make_view();
  view->reload();
  const std::string key = shared_schedule_request().RecID;
  const auto& rows = view->rows();
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const queue_row& r) { return r.key == key; });
  ASSERT_NE(row, rows.end());
  EXPECT_EQ(cell_text(*row, 0), "Dialog job");
  EXPECT_EQ(cell_text(*row, 1), "One Time");
  EXPECT_EQ(cell_text(*row, 5), "Waiting");
  const long index = long(row - rows.begin());
  EXPECT_EQ(view->list()->GetItemText(index, 5), "Waiting");
  wxListItem status_cell;
  status_cell.SetId(index);
  status_cell.SetColumn(5);
  status_cell.SetMask(wxLIST_MASK_IMAGE | wxLIST_MASK_TEXT);
  ASSERT_TRUE(view->list()->GetItem(status_cell));
  EXPECT_EQ(status_cell.GetImage(), status_image(status::waiting));
  screenshot("schedule-view");
}

// The start time as the user's clock shows it, without seconds, and read back as typed.
TEST_F(ScheduleWindows, TheStartTimeShowsTheUsersClock) {
  const CRegistryKey international(reg::hive::current_user, "Control Panel\\International", true);
  const struct {
    const char* format;
    clock_setting clock;
    const char* typed;
    int hour;
  } cases[] = {{"h:mm:ss tt", {false, true}, "9:31 PM", 21},
               {"HH:mm:ss", {true, false}, "7:05", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ASSERT_TRUE(international.WriteString("", "sTimeFormat", c.format));
    auto* dialog = new schedule_options_dialog(frame_, service_, {}, home());
    dialog->Show();
    auto* picker = dynamic_cast<clock_picker*>(dialog->FindWindow(options_id::start_time));
    ASSERT_NE(picker, nullptr);
    const wxDateTime shown = picker->GetValue();
    EXPECT_EQ(picker->text()->GetValue().utf8_string(),
              clock_text({shown.GetHour(), shown.GetMinute()}, c.clock));
    picker->text()->SetValue(c.typed);
    EXPECT_EQ(picker->GetValue().GetHour(), c.hour);
    dialog->Destroy();
  }
  ASSERT_TRUE(international.WriteString("", "sTimeFormat", ""));
}

TEST_F(ScheduleWindows, APastStartAndAPlannerRefusalKeepTheDialogOpen) {
  const std::string job = write_job("Refused job");
  auto* dialog = new schedule_options_dialog(frame_, service_, {}, home());
  dialog->Show();
  dialog->choose_type(list_entry(schedule_kind::one_time));
  dialog->choose_job_file(job);
  // The page's sentence breaks inside the tab: none of it is cut at the right edge.
  const wxWindow* sentence = dialog->page()->FindWindow(page_id::one_time_text);
  ASSERT_NE(sentence, nullptr);
  wx_session::pump_for(milliseconds(100));
  EXPECT_LE(sentence->GetPosition().x + sentence->GetBestSize().x,
            dialog->page()->GetClientSize().x);
  const wxDateTime past = wxDateTime::Now() - wxTimeSpan::Minutes(2);
  dynamic_cast<wxDatePickerCtrl*>(dialog->FindWindow(options_id::start_date))->SetValue(past);
  dynamic_cast<clock_picker*>(dialog->FindWindow(options_id::start_time))->SetValue(past);
  EXPECT_FALSE(dialog->save());
  EXPECT_EQ(messages_, std::vector<std::string>{past_start_text});
  dialog->Destroy();

  // A schedule deleted by someone else while its dialog was open: the planner refuses the
  // change, and the dialog says so.
  const std::string key = add_direct("Gone job", unsigned(std::time(nullptr)) + 0x100000);
  dialog = open_for_edit(key);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->page()->kind(), schedule_kind::weekly);
  _QR_SCH_REC gone{};
  gone.action = action_delete;
  key.copy(gone.RecID, 8);
  ASSERT_EQ(service_.SchUpdate(gone), control::s_ok);
  messages_.clear();
  EXPECT_FALSE(dialog->save());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("can no longer be changed"), std::string::npos) << messages_[0];
  EXPECT_TRUE(dialog->IsShown());
  dialog->Destroy();
}

TEST_F(ScheduleWindows, AModifyThroughTheDialogChangesTheKindAndKeepsTheKey) {
  const std::string key = add_direct("Edited job", unsigned(std::time(nullptr)) + 0x500000);
  auto* dialog = open_for_edit(key);
  ASSERT_NE(dialog, nullptr);
  auto* job = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(options_id::job_name));
  EXPECT_EQ(job->GetValue(), "Edited job");
  dialog->choose_type(list_entry(schedule_kind::monthly));
  set_field(dialog->page(), page_id::day_of_month, "20");
  set_field(dialog->page(), page_id::months, "2");
  ASSERT_TRUE(dialog->save()) << (messages_.empty() ? "" : messages_.back());
  dialog->Destroy();
  EXPECT_TRUE(contains(schedule_rows(), key + "|3|Edited job|0|0|0|2|20|0|0"))
      << ::testing::PrintToString(schedule_rows());
}

TEST_F(ScheduleWindows, TheTapeMarkerOfTheChosenFileHidesOverwrite) {
  const std::string tape = write_job("Tape job", true);
  const std::string disk = write_job("Disk job");
  auto* dialog = new schedule_options_dialog(frame_, service_, {}, home());
  dialog->Show();
  wxWindow* overwrite = dialog->FindWindow(options_id::overwrite);
  EXPECT_TRUE(overwrite->IsShown());
  dialog->choose_job_file(tape);
  EXPECT_FALSE(overwrite->IsShown());
  dialog->choose_job_file(disk);
  EXPECT_TRUE(overwrite->IsShown());
  dialog->Destroy();
}

TEST_F(ScheduleWindows, DeleteRemovesTheSelectedKeysEvenAfterAReloadMovedTheRows) {
  const unsigned base = unsigned(std::time(nullptr)) + 0x200000;
  const std::vector<std::string> keys = {add_direct("Delete me 1", base + 1),
                                         add_direct("Delete me 2", base + 2),
                                         add_direct("Keep me", base + 3),
                                         add_direct("Delete me 3", base + 4)};
  schedule_view* view = make_view();
  // Sorted by name, so that a new schedule named first moves every row down.
  sort_state by_name;
  by_name.click(0);
  ASSERT_TRUE(send_sort(service_, by_name));
  view->reload();
  const std::vector<std::string> doomed = {keys[0], keys[1], keys[3]};
  select_keys(view, doomed);
  const std::string first = add_direct("AAA first", base + 5);
  ASSERT_TRUE(send_sort(service_, by_name));
  view->reload();  // the change poll's reload, between the selection and the command
  ASSERT_EQ(view->rows().front().key, first);
  menu_command(view, view_id::remove);
  EXPECT_EQ(messages_.size(), 1u) << "only the question";
  for (const std::string& key : doomed) EXPECT_FALSE(has_key(key)) << key;
  EXPECT_TRUE(has_key(keys[2]));
  EXPECT_TRUE(has_key(first));
  sort_state none;
  none.click(4);
  send_sort(service_, none);
}

TEST_F(ScheduleWindows, TheChangePollWaitsWhileAModalDialogIsOpen) {
  schedule_view* view = make_view();
  view->reload();
  const size_t before = view->rows().size();
  // A change by another client; the scheduler's change flag stays raised from then on.
  const std::string key = add_direct("Polled job", unsigned(std::time(nullptr)) + 0x400000);
  _QR_SCH_REC pause{};
  pause.action = action_status;
  pause.status = status::paused;
  key.copy(pause.RecID, 8);
  ASSERT_EQ(service_.SchUpdate(pause), control::s_ok);
  size_t under_dialog = 0;
  wxDialog modal(frame_, wxID_ANY, "Modal");
  modal.CallAfter([&] {
    view->poll();
    under_dialog = view->rows().size();
    modal.EndModal(wxID_OK);
  });
  modal.ShowModal();
  EXPECT_EQ(under_dialog, before);
  view->poll();
  EXPECT_EQ(view->rows().size(), before + 1);
}

TEST_F(ScheduleWindows, RunNowRunsAndOnlyAnAdministratorDeletesTheRunsLog) {
  const unsigned base = unsigned(std::time(nullptr)) + 0x300000;
  const std::string key = add_direct("Run now job", base);
  schedule_view* view = make_view();
  view->view_shown();
  select_keys(view, {key});
  EXPECT_EQ(view->offered_commands(),
            unsigned(run_now | add | edit | pause | remove | logs | refresh));
  menu_command(view, view_id::run_now);
  // The scheduler runs it and logs the run; the view's own poll shows the result.
  std::vector<std::string> logged;
  ASSERT_TRUE(wx_session::pump_until(
      [&] {
        for (const auto& r : view->rows())
          if (r.name == "Run now job" && r.last_status == status::complete)
            return true;
        logged = gui_test::table_rows(data("SCHLOGS.DBF"), {"SCH_NAME", "LST_STATUS", "REC_ID"});
        return false;
      },
      milliseconds(90000)))
      << ::testing::PrintToString(logged);
  screenshot("schedule-view-after-run");
  ASSERT_EQ(runs_of("Run now job").size(), 1u);
  const std::string job_key = runs_of("Run now job").front();
  const auto log_path = [&] { return log_path_of(job_key); };
  const std::string before = log_path();
  ASSERT_NE(before, "");
  ASSERT_NE(before, "(no row)");

  // A user who is no administrator: the service refuses, the dialog says so, nothing changes.
  control::client member;
  ASSERT_EQ(::seteuid(65534), 0);
  const bool connected = member.connect();
  _QR_STATUS probe{};
  member.GetStatus(probe);  // finishes the bus's authentication as this user
  ASSERT_EQ(::seteuid(0), 0);
  ASSERT_TRUE(connected);
  client_schedule_service member_changes(member);
  split_service member_view(service_, member_changes);
  const logged_schedule schedule{"Run now job", table_type(schedule_kind::weekly)};
  auto* logs = new job_logs_dialog(frame_, member_view, jobs_, schedule);
  logs->Show();
  ASSERT_EQ(logs->rows().size(), 1u);
  logs->list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  screenshot("job-logs-dialog");
  messages_.clear();
  logs->delete_selected();
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], delete_logs_question);
  EXPECT_NE(messages_[1].find("The service did not delete the log."), std::string::npos);
  EXPECT_NE(messages_[1].find("65534"), std::string::npos) << messages_[1];
  EXPECT_EQ(logs->rows().size(), 1u);
  EXPECT_TRUE(contains(gui_test::table_rows(data("SCHLOGS.DBF"), {"SCH_NAME", "REC_ID"}),
                       "Run now job|" + job_key));
  EXPECT_EQ(log_path(), before);
  logs->Destroy();

  // An administrator's deletion removes the row and leaves the job pointing at no log.
  logs = new job_logs_dialog(frame_, service_, jobs_, schedule);
  logs->Show();
  ASSERT_EQ(logs->rows().size(), 1u);
  // Delete waits for a row to act on; the list holds one, so it says nothing of emptiness.
  EXPECT_FALSE(logs->delete_button()->IsEnabled());
  EXPECT_FALSE(logs->hint().shown());
  logs->list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  ASSERT_TRUE(wx_session::pump_until([&] { return logs->delete_button()->IsEnabled(); },
                                     gui_test::event_patience));
  messages_.clear();
  logs->delete_selected();
  EXPECT_EQ(messages_, std::vector<std::string>{delete_logs_question});
  EXPECT_TRUE(logs->rows().empty());
  EXPECT_FALSE(logs->delete_button()->IsEnabled());
  EXPECT_TRUE(logs->hint().shown());
  EXPECT_FALSE(contains(gui_test::table_rows(data("SCHLOGS.DBF"), {"SCH_NAME", "REC_ID"}),
                        "Run now job|" + job_key));
  EXPECT_EQ(log_path(), "");
  logs->Destroy();
  view->view_hidden();
}

// A schedule that has not run yet: its logs list says it holds no run, and Delete, with
// nothing to delete, is not offered.
TEST_F(ScheduleWindows, AnEmptyLogsListSaysSoAndOffersNoDelete) {
  add_direct("Never run job", unsigned(std::time(nullptr)) + 0x700000);
  const logged_schedule schedule{"Never run job", table_type(schedule_kind::weekly)};
  auto* logs = new job_logs_dialog(frame_, service_, jobs_, schedule);
  logs->Show();
  ASSERT_TRUE(wx_session::pump_until([&] { return logs->IsShownOnScreen(); },
                                     gui_test::event_patience));
  EXPECT_TRUE(logs->rows().empty());
  EXPECT_EQ(logs->list()->GetItemCount(), 0);
  EXPECT_FALSE(logs->delete_button()->IsEnabled());
  ASSERT_TRUE(logs->hint().shown());
  EXPECT_EQ(logs->hint().text(), no_logged_runs_hint);
  // The hint stands inside the list's rows, below its header, clear of the buttons.
  const wxRect hint = logs->hint().surface()->GetScreenRect();
  const wxRect list = logs->list()->GetScreenRect();
  EXPECT_TRUE(list.Contains(hint.GetTopLeft()));
  screenshot("job-logs-empty");
  logs->Destroy();
}

TEST_F(ScheduleWindows, TheJobsDialogDeletesEveryLoggedRunOfASchedule) {
  add_direct("Twice job", unsigned(std::time(nullptr)) + 0x600000);
  schedule_view* view = make_view();
  ASSERT_TRUE(run_now_and_wait(view, "Twice job", 1));
  // A set's file is named to the minute: a second run within the same minute would write over
  // the first run's set, and the catalogue drops a set written over, with its logged run. The
  // user's job, edited in place (still the file registered), writes its second set beside it.
  write_job("Twice job", false, "Twice job again");
  ASSERT_TRUE(run_now_and_wait(view, "Twice job", 2));
  const std::vector<std::string> runs = runs_of("Twice job");
  for (const std::string& run : runs) ASSERT_NE(log_path_of(run), "") << run;

  auto* jobs = new scheduled_jobs_dialog(frame_, service_, jobs_);
  jobs->Show();
  const auto& rows = jobs->rows();
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [](const logged_schedule& r) { return r.name == "Twice job"; });
  ASSERT_NE(row, rows.end());
  EXPECT_EQ(row->table_type, table_type(schedule_kind::weekly));
  jobs->list()->SetItemState(long(row - rows.begin()), wxLIST_STATE_SELECTED,
                             wxLIST_STATE_SELECTED);
  screenshot("scheduled-jobs-dialog");
  messages_.clear();
  jobs->delete_selected();
  EXPECT_EQ(messages_, std::vector<std::string>{delete_jobs_question});
  EXPECT_TRUE(runs_of("Twice job").empty());
  for (const std::string& run : runs) EXPECT_EQ(log_path_of(run), "") << run;
  EXPECT_TRUE(std::none_of(jobs->rows().begin(), jobs->rows().end(),
                           [](const logged_schedule& r) { return r.name == "Twice job"; }));
  jobs->Destroy();
}

}  // namespace
}  // namespace qr::desktop::schedule
