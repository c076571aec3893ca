// A user's whole road through the desktop programs, against the harness's service: the
// desktop starts and brings up the tray; the wizard backs up a folder with Backup Now to the
// tape drive, whose tapes are made small so that the set goes on on a second one; the tray
// shows the job's progress;
// the restore view brings the set back into another folder; a one-time schedule made through
// the Schedule Options dialog for the coming minutes shows in the schedule view and runs at
// its minute; and the job history lists the jobs of the road. What is checked is what the user
// would look at: the restored tree (diff -r), the catalogue's rows and the schedule log
// (dbfread), the job history (logs.db), the tray's windows.
//
// The same road runs twice: as root against the harness's service (road_gui_tests), and as a
// member of "quorkeeper" against the system as installed (road_member_gui_tests, in the
// member harness: QR_HARNESS_MEMBER_UID is set), where the tray reaches the service only
// through the objects the service shares with its group, and every job, the scheduled one
// too, runs as the member.
//
// As root the changer holds the two tapes and loads the second itself: no prompt comes. As
// the member the changer holds none and the drive works alone, as a user's drive does: the
// job asks for the next tape, the tray shows the prompt, and the test, as the user at the drive
// (the harness's tape hand: the drive is root's), takes the full tape out, puts a blank one in
// and answers OK in the tray's box; the restore asks in
// the same way for the set's second tape.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/datectrl.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalog/qrcatalog.h"
#include "control/control_client.h"
#include "control/desktop_objects.h"
#include "desktop/app/log_history.h"
#include "desktop/app/options_registry.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/harness/catalog_probe.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "desktop/restore/job_end_watcher.h"
#include "desktop/restore/window/restore_view.h"
#include "desktop/schedule/schedule_codes.h"
#include "desktop/schedule/schedule_form.h"
#include "desktop/schedule/schedule_service.h"
#include "desktop/schedule/window/schedule_message.h"
#include "desktop/schedule/window/schedule_options_dialog.h"
#include "desktop/schedule/window/schedule_view.h"
#include "desktop/wizard/finish/window/completion_page.h"
#include "desktop/wizard/window/destination_page.h"
#include "desktop/wizard/window/select_page.h"
#include "desktop/wizard/window/what_page.h"
#include "desktop/wizard/window/wizard_sheet.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/special_folders.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;
using gui_test::wx_session;
using p = wizard_page;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new gui_test::wx_test_environment);

const std::string frame_title = "^Quorkeeper - New Backup Job$";
// The tray's boxes: its prompts and its end-of-job box.
const std::string box_title = "^Quorkeeper Service$";

// The pids of the running copies of the build's tray program.
std::set<pid_t> trays() {
  const std::vector<pid_t> found = gui_test::processes_of(QR_MONITOR_PROGRAM);
  return {found.begin(), found.end()};
}

// Ends the tray `pid`, which is no child of ours (the desktop started it): true once it has
// gone after SIGTERM.
bool end_tray(pid_t pid) {
  ::kill(pid, SIGTERM);
  return gui_test::wait_until([&] { return ::kill(pid, 0) != 0; }, gui_test::event_patience);
}

// Ends our child `pid` with SIGTERM and waits for it; its exit status, -1 when it had to be
// killed.
int end_program(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(milliseconds(100));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

class Road : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gui_test::wx_test_environment::ready())
        << "no display: window tests run in the harness (ctest -L desktop)";
    home_ = std::getenv("QR_HOME");
    state_ = std::getenv("QR_HARNESS_STATE");
    drives_ = state_ + "/drives";
    ASSERT_TRUE(observer_.connect());
    ASSERT_TRUE(wait_for_no_job());

    // The tapes move between the changer's slots and the drive and are written: the emulated
    // devices' folders are kept as they were and put back when the test ends, for the tests
    // after this one.
    // The member harness serves one test at a time and its member may not write the state
    // folder: nothing to keep there.
    devices_ = state_ + "/devices";
    if (!member_uid()) {
      devices_before_ = state_ + "/road-devices-before";
      fsys::remove_all(devices_before_);
      fsys::copy(devices_, devices_before_, fsys::copy_options::recursive);
    }
    // The road starts as the harness does: two blank tapes in the changer's slots and none in
    // the drive (another test may have left a medium of its own there). The member's road
    // has a blank tape in the drive and none in the changer: nothing loads the next one. The
    // devices are root's: the member's hands at the drive are the harness's tape hand.
    // Small tapes: the early warning comes after about 100 KB, so the set below (about
    // 270 KB that do not compress) goes on on a second tape. The drive reads its
    // settings at every command.
    if (member_uid()) {
      ASSERT_TRUE(ask_tape_hand("reset"));
    } else {
      for (const char* gone : {"drive/medium.tap", "drive/state.txt", "changer/state.txt"})
        fsys::remove(devices_ + "/" + gone);
      for (const auto& entry : fsys::directory_iterator(devices_ + "/changer"))
        if (entry.path().extension() == ".tap") fsys::remove(entry.path());
      fsys::remove_all(devices_ + "/shelf");
      std::ofstream(devices_ + "/changer/slot0.tap").flush();
      std::ofstream(devices_ + "/changer/slot1.tap").flush();
      std::ofstream(devices_ + "/drive/device.ini", std::ios::app)
          << "capacity=400000\nearly_warning=300000\n";
    }

    fsys::remove_all(drives_ + "/roaddata");
    fsys::remove_all(drives_ + "/roadback");
    fsys::create_directories(drives_ + "/roaddata/R&D/deep");
    fsys::create_directories(drives_ + "/roadback");
    std::mt19937 random(81);
    std::string noise(200000, '\0');
    for (char& c : noise) c = char(random());
    std::ofstream(drives_ + "/roaddata/R&D/deep/noise.bin", std::ios::binary) << noise;
    std::ofstream(drives_ + "/roaddata/R&D/notes.txt") << "notes";
    std::ofstream(drives_ + "/roaddata/plan.txt") << std::string(70000, 'p');
  }
  void TearDown() override {
    if (!devices_before_.empty()) {
      wait_for_no_job();
      for (const auto& entry : fsys::directory_iterator(devices_)) fsys::remove_all(entry.path());
      fsys::copy(devices_before_, devices_, fsys::copy_options::recursive);
      fsys::remove_all(devices_before_);
    }
    if (!gui_test::wx_test_environment::ready()) return;
    schedule::set_message_hook(nullptr);
    job_end_watcher::set_default_poll(poll_before_);
    if (sheet_) sheet_->Destroy();
    if (frame_) frame_->Destroy();
    wx_session::pump_for(milliseconds(50));
    if (tables_open_) {
      CloseVersionTables();
      CloseTablesUI();
      selection::CloseCheckboxTable();
    }
    if (desktop_ > 0) end_program(desktop_);
    for (pid_t tray : trays()) {
      if (!trays_before_.count(tray)) {
        EXPECT_TRUE(end_tray(tray)) << "the tray ends on SIGTERM";
      }
    }
  }

  // Waits, with the display served, for the service to have no job running; every box the
  // tray opens meanwhile is answered, counted as a prompt while the job runs, and the tray's
  // progress window is noted when it shows. A prompt goes first to on_prompt_ (the user's
  // part, such as changing the tape) and is then answered OK; without one, and for the box
  // that tells a job's end, the default button answers.
  bool wait_for_no_job(milliseconds patience = milliseconds(300000)) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < end) {
      _QR_STATUS status{};
      const bool running =
          observer_.GetStatus(status) == control::s_ok && status.JobInProgress != 0;
      if (running && !gui_test::find_windows("Progress$", milliseconds(0)).empty())
        progress_seen_ = true;
      const std::vector<unsigned long> boxes = gui_test::find_windows(box_title, milliseconds(0));
      if (boxes.empty()) unanswered_box_ = 0;
      if (!boxes.empty()) {
        const unsigned long box = boxes.back();
        // A box whose answer did not take yet (a loaded machine's box may not have had the
        // keyboard) is answered again; the user's part of its prompt was done once already.
        const bool again = box == unanswered_box_;
        if (!again) gui_test::save_display("road-tray-box-" + std::to_string(++boxes_seen_));
        // A prompt holds its job, so the job still runs while the box is up; the box that
        // tells a job's end (the same caption) comes once the job has ended. The status is
        // asked again now that the box is known, not taken from before it came.
        _QR_STATUS now{};
        const bool prompt = observer_.GetStatus(now) == control::s_ok && now.JobInProgress != 0;
        if (prompt && on_prompt_ && !again) on_prompt_();
        const std::string key = prompt && on_prompt_ ? "alt+o" : "Return";
        gui_test::answer_message_box(box_title, key, milliseconds(1000));
        // Answered once the box has gone; until then it is this box's answer that is owed.
        const auto gone = [&] {
          const auto shown = gui_test::find_windows(box_title, milliseconds(0));
          return std::find(shown.begin(), shown.end(), box) == shown.end();
        };
        if (gui_test::wait_until(gone, milliseconds(10000))) {
          if (prompt) ++prompts_answered_;
          unanswered_box_ = 0;
        } else {
          unanswered_box_ = box;
        }
      }
      if (!running && observer_.GetStatus(status) == control::s_ok) return true;
      wx_session::pump_for(milliseconds(200));
    }
    return false;
  }

  // The member's uid in a member harness; none otherwise.
  static std::optional<uid_t> member_uid() {
    const char* uid = std::getenv("QR_HARNESS_MEMBER_UID");
    if (!uid || !*uid) return std::nullopt;
    return uid_t(std::strtoul(uid, nullptr, 10));
  }

  // The catalogue and the selection table, as the desktop opens them at its start.
  void open_tables() {
    OpenDB();
    std::u16string program;
    fs::program_folder(program);
    ASSERT_EQ(OpenTablesUI((fs::to_utf8(program) + "\\Data").c_str()), 0);
    const std::string user_state = drives_ + "/road-state";
    fsys::create_directories(user_state);
    ::setenv("XDG_STATE_HOME", user_state.c_str(), 1);
    ASSERT_EQ(selection::OpenCheckboxTable("C:\\unused"), 0);
    selection::ClearTable(0);
    tables_open_ = true;
  }

  // The tape drive's settings as the Device Options page keeps them: blank tapes formatted,
  // the set written from the start of the tape.
  void use_tapes_from_the_start() {
    desktop_state& state = desktop_state::get();
    BuildDefaultDeviceInfo(state.default_devices, state.engine.devices);
    for (int i = 0; i < state.engine.devices.numdevices; ++i)
      if (state.engine.devices.devtype[i] == device_tape) {
        state.default_devices[size_t(i)].auto_format = 1;
        state.default_devices[size_t(i)].append = 0;
        state.default_devices[size_t(i)].eject = 0;
      }
    state.job_devices = state.default_devices;
  }

  // The wizard, from the operation page to Finish with Backup Now: roaddata ticked, the set
  // named `name` on the tape drive. The saved job's path.
  std::string back_up_to_tape(const std::string& name) {
    sheet_ = new CBackupRestoreWizPropSheet(frame_, false);
    sheet_->Start();
    wx_session::pump_for(milliseconds(100));
    EXPECT_EQ(sheet_->current_id(), p::operation);
    sheet_->PressNext();
    EXPECT_EQ(sheet_->current_id(), p::what);
    static_cast<CBkpWhatPropPage*>(sheet_->page(p::what))->Click(select_manually);
    sheet_->PressNext();
    EXPECT_EQ(sheet_->current_id(), p::select);
    auto* select = static_cast<CSelItmsBkpPropPage*>(sheet_->page(p::select));
    const wxTreeItemId c = select->tree()->FindItemByPath("C:\\");
    EXPECT_TRUE(c.IsOk());
    if (!c.IsOk()) return {};
    select->tree()->SelectItem(c);
    long row = -1;
    EXPECT_TRUE(wx_session::pump_until(
        [&] { return (row = select->list()->FindItemByName("roaddata")) >= 0; }));
    if (row < 0) return {};
    select->list()->ToggleItem(row);
    sheet_->PressNext();
    EXPECT_EQ(sheet_->current_id(), p::destination);

    auto* destination = static_cast<CBkpTypeDestPropPage*>(sheet_->page(p::destination));
    auto* devices = static_cast<wxChoice*>(destination->FindWindow(CBkpTypeDestPropPage::device_id));
    const auto& rows = destination->fields().rows;
    int tape = -1;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kind == device_tape) tape = int(i);
    EXPECT_GE(tape, 0) << "the tape drive is among the destinations";
    if (tape < 0) return {};
    devices->SetSelection(tape);
    destination->OnDeviceChange();
    static_cast<wxTextCtrl*>(destination->FindWindow(CBkpTypeDestPropPage::name_id))
        ->ChangeValue(wxString::FromUTF8(name));
    destination->OnNameChange();
    EXPECT_TRUE(destination->fields().tape_controls);
    EXPECT_FALSE(destination->fields().append) << "Overwrite is chosen";
    sheet_->PressNext();
    EXPECT_EQ(sheet_->current_id(), p::options);
    sheet_->PressNext();
    EXPECT_EQ(sheet_->current_id(), p::overview);
    sheet_->PressNext();
    EXPECT_EQ(sheet_->current_id(), p::completion);
    const std::string script = sheet_->job().record.script_path;
    static_cast<CWizCompletePropPage*>(sheet_->page(p::completion))->SetBackupNow(true);
    EXPECT_TRUE(wait_for_no_job());
    sheet_->PressNext();  // Finish
    EXPECT_TRUE(wait_for_no_job());
    EXPECT_TRUE(!sheet_ || !sheet_->IsShown()) << "Finish closes the wizard";
    if (sheet_) sheet_->Destroy();
    wx_session::pump_for(milliseconds(50));
    return script;
  }

  // The user at the lone drive: the tape in it goes to the shelf (named tape<n>.tap, n
  // counting the tapes shelved; its name is returned) and the shelf's `next` (a blank tape
  // when empty) goes in, which the drive loads as a drive does a tape put into it.
  std::string swap_tape(const std::string& next = {}) {
    const std::string shelved = "tape" + std::to_string(++tapes_shelved_) + ".tap";
    EXPECT_TRUE(ask_tape_hand("swap " + shelved + " " + next));
    return shelved;
  }
  // Asks the member harness's tape hand (root's, which the devices are) for `request`, and
  // waits for it to be done (harness.sh says what it does).
  bool ask_tape_hand(const std::string& request) {
    std::ofstream(state_ + "/tape-hand") << request << "\n" << std::flush;
    std::ifstream done(state_ + "/tape-hand.done");
    std::string answer;
    return std::getline(done, answer) && answer == "done";
  }

  // How the service's last job ended ("Completed", "Completed with errors", ...).
  std::string last_job_status() {
    _QR_JOBSTATUS status{};
    if (observer_.JobGetStatus(status) != control::s_ok) return "no answer";
    return std::string(status.status, strnlen(status.status, sizeof status.status));
  }

  // The sizes of the tape images that hold data, wherever the changer or the user put them.
  std::vector<uintmax_t> written_tapes() const {
    std::vector<uintmax_t> sizes;
    for (const auto& entry : fsys::recursive_directory_iterator(state_ + "/devices"))
      if (entry.path().extension() == ".tap" && entry.file_size() > 0)
        sizes.push_back(entry.file_size());
    return sizes;
  }

  std::string home_, state_, drives_;
  std::string devices_, devices_before_;
  control::client observer_;
  pid_t desktop_ = -1;
  std::set<pid_t> trays_before_;
  bool tables_open_ = false;
  bool progress_seen_ = false;
  int prompts_answered_ = 0;
  int boxes_seen_ = 0;
  int tapes_shelved_ = 0;
  unsigned long unanswered_box_ = 0;
  std::function<void()> on_prompt_;
  const uint32_t poll_before_ = job_end_watcher::default_poll();
  wxFrame* frame_ = nullptr;
  // Finish destroys the sheet while the test waits with the display served.
  wxWeakRef<CBackupRestoreWizPropSheet> sheet_;
};

TEST_F(Road, BackupToTwoTapesRestoreScheduleAndHistory) {
  // 1. The user starts the desktop: its frame shows and it brings up the tray, which stays
  // when the desktop ends.
  trays_before_ = trays();
  desktop_ = ::fork();
  if (desktop_ == 0) {
    ::execl(QR_DESKTOP_PROGRAM, QR_DESKTOP_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(desktop_, 0);
  ASSERT_FALSE(gui_test::find_windows(frame_title, milliseconds(80000)).empty()) << "no frame";
  ASSERT_FALSE(trays().empty()) << "the desktop starts the user's tray";
  // The tray's process is up before its icon docks: on a busy machine that takes a moment.
  EXPECT_TRUE(gui_test::wait_for_tray_icons(0, gui_test::event_patience))
      << "the tray's icon docks";
  EXPECT_EQ(end_program(desktop_), 0);
  desktop_ = -1;
  ASSERT_FALSE(trays().empty()) << "the tray outlives the desktop";

  // The desktop's windows from here on are this process's, over the same service and tables.
  desktop_state& state = desktop_state::get();
  ASSERT_TRUE(state.engine.opened() || state.engine.connect(state.program_folder))
      << state.engine.error();
  ASSERT_NO_FATAL_FAILURE(open_tables());
  use_tapes_from_the_start();
  OptionsRecord defaults;
  LoadDefaultOptions(defaults, &state.windows_base);
  defaults.Backup_Verify = 0;
  defaults.Restore_Place = restore_to_temporary;
  defaults.Restore_Tmp_Loc = "C:\\roadback";
  state.default_options = state.job_options = defaults;
  frame_ = new wxFrame(nullptr, wxID_ANY, "Quorkeeper - Road", wxPoint(0, 0), wxSize(960, 640));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  frame_->SetSizer(sizer);
  wxTheApp->SetTopWindow(frame_);
  frame_->Show();

  // 2. and 3. The wizard's backup to tape; the tray shows its progress. At the lone drive
  // the first tape is shelved when the job asks for the next.
  std::string first_tape;
  if (member_uid()) on_prompt_ = [&] { first_tape = swap_tape(); };
  const std::string script = back_up_to_tape("Road");
  ASSERT_FALSE(script.empty());
  EXPECT_TRUE(progress_seen_) << "the tray's progress window showed during the job";
  EXPECT_EQ(last_job_status(), "Completed");
  const std::vector<uintmax_t> tapes = written_tapes();
  EXPECT_EQ(tapes.size(), 2u) << "the set spans both tapes";
  if (member_uid()) {
    EXPECT_EQ(prompts_answered_, 1) << "the tray asked once, for the second tape";
    ASSERT_FALSE(first_tape.empty()) << "no prompt for the next tape came to the tray";
  } else {
    // No prompt for the next tape comes: the changer loads the second tape by itself.
    EXPECT_EQ(prompts_answered_, 0) << "the tray asked during the job";
  }

  // The catalogue: the set's row on tape (MED_TYPE 2), its tape, and the tape's link to it.
  std::string key, set_path;
  for (const std::string& row :
       gui_test::table_rows(home_ + "/Data/JobsTable.dbf", {"REC_ID", "BKPSET_PTH", "MED_TYPE"})) {
    const size_t bar = row.find('|');
    if (row.size() > bar && row.rfind("\\Road.qk7|2") == row.size() - 11) {
      key = row.substr(0, bar);
      set_path = row.substr(bar + 1, row.size() - bar - 3);
    }
  }
  ASSERT_FALSE(key.empty()) << "the set's row in JobsTable.dbf";
  EXPECT_EQ(set_path.rfind("tape://", 0), 0u) << set_path;
  std::string volume;
  for (const std::string& row : gui_test::table_rows(home_ + "/Data/MEDBKP.DBF", {"REC_ID", "VOL_ID"}))
    if (row.rfind(key + "|", 0) == 0) volume = row.substr(key.size() + 1);
  ASSERT_FALSE(volume.empty()) << "the set's tape in MEDBKP.DBF";
  bool tape_row = false;
  for (const std::string& row : gui_test::table_rows(home_ + "/Data/MEDIA.DBF", {"VOL_ID", "TYPE"}))
    tape_row = tape_row || row == volume + "|2";
  EXPECT_TRUE(tape_row) << "the tape's row in MEDIA.DBF";

  // 4. The restore view: the set opened and ticked whole, restored into another folder. Its
  // watcher's fallback poll is made longer than the road: the view learns of a job's end
  // from the service's job-end event, which reaches this user only through its group.
  job_end_watcher::set_default_poll(2 * 60 * 60 * 1000);  // two hours
  auto* view = new CRestoreView(frame_, wxID_ANY);
  sizer->Add(view, 1, wxEXPAND);
  frame_->Layout();
  wx_session::pump_for(milliseconds(100));
  const set_row* set = view->sets().find_set(key);
  ASSERT_NE(set, nullptr) << "the restore view lists the set";
  view->SelectBackupSet(view->item_of(set->id));
  ASSERT_EQ(view->open_key(), key);
  const wxTreeItemId root = view->tree()->FirstRootItem();
  ASSERT_TRUE(root.IsOk());
  view->tree()->ToggleItem(root, true);
  view->selection_clicked();
  // At the lone drive the user puts the set's first tape in, and its second when the restore
  // asks for it.
  std::string second_tape;
  if (member_uid()) {
    second_tape = swap_tape(first_tape);
    on_prompt_ = [&] { swap_tape(second_tape); };
  }
  const int prompts_before_restore = prompts_answered_;
  {
    wxTestingModalHook no_dialog;  // a dialog here would be a question the road does not expect
    view->OnRestore();
  }
  ASSERT_TRUE(wait_for_no_job());
  EXPECT_EQ(last_job_status(), "Completed");
  if (member_uid()) {
    EXPECT_EQ(prompts_answered_ - prompts_before_restore, 1) << "the restore asked for tape 2";
  }
  // The scheduled run below writes the set again: at the lone drive a blank tape goes in
  // for its second part.
  if (member_uid()) on_prompt_ = [&] { swap_tape(); };
  const fsys::path back = fsys::path(drives_) / "roadback" / "roaddata";
  ASSERT_TRUE(fsys::exists(back)) << gui_test::output_of({"find", drives_ + "/roadback"});
  int status = -1;
  const std::string differences =
      gui_test::output_of({"diff", "-r", drives_ + "/roaddata", back.string()}, &status);
  EXPECT_EQ(status, 0) << differences;

  // 5. A one-time schedule of the wizard's job for the coming minute, made through the
  // Schedule Options dialog, shows in the schedule view and runs: its run is in SCHLOGS.DBF.
  std::vector<std::string> told;
  schedule::set_message_hook([&](const std::string& text, long) {
    told.push_back(text);
    return wxID_YES;
  });
  control::client connection;
  ASSERT_TRUE(connection.connect());
  schedule::client_schedule_service service(connection);
  auto* dialog = new schedule::schedule_options_dialog(frame_, service, {}, home_);
  dialog->Show();
  dialog->choose_type(schedule::list_entry(schedule::schedule_kind::one_time));
  dialog->choose_job_file(script);
  // The next minute but one: the start is checked against the clock in whole minutes.
  wxDateTime start(std::time(nullptr) + 120);
  start.SetSecond(0);
  static_cast<wxDatePickerCtrl*>(dialog->FindWindow(schedule::options_id::start_date))->SetValue(start);
  static_cast<clock_picker*>(dialog->FindWindow(schedule::options_id::start_time))->SetValue(start);
  ASSERT_TRUE(dialog->save()) << ::testing::PrintToString(told);
  const std::string schedule_key = schedule::shared_schedule_request().RecID;
  const std::string schedule_name = schedule::shared_schedule_request().SchName;
  dialog->Destroy();
  auto* schedules = new schedule::schedule_view(frame_, wxID_ANY, service, home_);
  view->Hide();
  sizer->Add(schedules, 1, wxEXPAND);
  frame_->Layout();
  schedules->reload();
  bool listed = false;
  for (const schedule::queue_row& row : schedules->rows())
    listed = listed || (row.key == schedule_key && row.name == schedule_name);
  EXPECT_TRUE(listed) << "the schedule view shows the schedule";
  const auto runs = [&] {
    size_t n = 0;
    for (const std::string& row : gui_test::table_rows(home_ + "/Data/SCHLOGS.DBF", {"SCH_NAME"}))
      n += row == schedule_name;
    return n;
  };
  // The schedule starts at its own minute, one or two minutes from now.
  const size_t runs_before = runs();
  const auto command = [&](int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    schedules->GetEventHandler()->ProcessEvent(e);
  };
  bool ran = false;
  for (int i = 0; i < 150 && !ran; ++i) {
    ASSERT_TRUE(wait_for_no_job());
    ran = runs() > runs_before;
    if (!ran) wx_session::pump_for(milliseconds(2000));
  }
  EXPECT_TRUE(ran) << "the schedule's run in SCHLOGS.DBF";
  ASSERT_TRUE(wait_for_no_job());
  // The restore view, hidden behind the schedules, reloaded its sets at the run's end: the
  // job-end event told it, its poll being too long to.
  const std::string scheduled_key = gui_test::newest_key_at(set_path);
  EXPECT_GT(scheduled_key, key) << "the scheduled run's set in the catalogue";
  EXPECT_TRUE(wx_session::pump_until(
      [&] { return view->sets().find_set(scheduled_key) != nullptr; }, milliseconds(60000)))
      << "the restore view lists the scheduled run's set without a Refresh";
  // The schedule goes, so that no row of it is left to a later test.
  schedules->reload();
  for (size_t i = 0; i < schedules->rows().size(); ++i)
    schedules->list()->SetItemState(long(i),
                                    schedules->rows()[i].key == schedule_key ? wxLIST_STATE_SELECTED : 0,
                                    wxLIST_STATE_SELECTED);
  command(schedule::view_id::remove);
  bool kept = false;
  for (const std::string& row : gui_test::table_rows(home_ + "/Data/SCHEDULE.DBF", {"REC_ID"}))
    kept = kept || row == schedule_key;
  EXPECT_FALSE(kept) << "Delete removes the schedule";

  // 6. The job history the logs view lists: the wizard's backup, the restore and the
  // scheduled run.
  bool opened = false;
  const std::vector<log_entry> history =
      read_log_history(home_ + "/logs/" + log_history_name, opened);
  ASSERT_TRUE(opened);
  int backups = 0, restores = 0;
  for (const log_entry& e : history) {
    backups += e.activity == 0 && e.name == "Road";
    restores += e.activity == 1;
  }
  EXPECT_GE(backups, 2) << "the wizard's backup and the scheduled one";
  EXPECT_GE(restores, 1);

  // As a member: this process is the member, and the jobs ran as the member, the scheduled
  // one too: their logs are the service's, which the job's user alone of the members reads
  // (the job readers' ACL), and nobody else.
  if (const std::optional<uid_t> member = member_uid()) {
    EXPECT_EQ(::getuid(), *member);
    int members_logs = 0;
    for (const log_entry& e : history) {
      struct stat st {};
      const std::string log = home_ + "/logs/" + e.log_name;
      if (e.activity == 0 && e.name == "Road" && ::stat(log.c_str(), &st) == 0 &&
          st.st_uid == 0 && (st.st_mode & 07) == 0 && ::access(log.c_str(), R_OK) == 0)
        ++members_logs;
    }
    EXPECT_GE(members_logs, 2) << "the wizard's backup and the scheduled one, as the member";
  }
}

}  // namespace
}  // namespace qr::desktop
