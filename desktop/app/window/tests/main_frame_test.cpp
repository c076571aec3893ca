// The main frame in the test's own process: every menu command reaches its handler, the view
// bar switches views, Global Settings writes the registry only on OK, placement survives a
// restart, and the job-start routine sends the request whole (and refuses what does not fit
// before any bus call).

#include "desktop/app/window/main_frame.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/testing.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "control/bus_names.h"
#include "control/control_client.h"
#include "control/desktop_objects.h"
#include "control/event_sink.h"
#include "desktop/app/about_texts.h"
#include "desktop/app/device_settings.h"
#include "desktop/app/options_registry.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/job_document.h"
#include "desktop/app/window/job_start.h"
#include "desktop/app/window/tests/service_session.h"
#include "desktop/app/window/welcome_page.h"
#include "desktop/controls/about_box.h"
#include "desktop/harness/expect_message.h"
#include "desktop/harness/gtk_probe.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/job_wait.h"
#include "desktop/harness/wx_session.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;
using gui_test::job_ends;

// A view that records what the frame asks of it.
class recording_view : public wxPanel, public main_view {
 public:
  recording_view(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
    for (int c : {cmd::run_backup, cmd::run_restore, cmd::save_job, cmd::save_job_as, cmd::print})
      Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back(command_of(e.GetId())); },
           window_id(c));
  }
  void view_shown() override { ++shown; }
  void view_hidden() override { ++hidden; }
  void new_job() override { ++new_jobs; }
  // A job the view refuses (as the backup view refuses a damaged one): its path names it.
  bool open_job(const std::string& path) override {
    opened.push_back(path);
    return path.find("refused") == std::string::npos;
  }

  std::vector<int> commands;
  std::vector<std::string> opened;
  int shown = 0, hidden = 0, new_jobs = 0;
};

// Reads the About box's product block and closes the box with OK.
class read_about : public wxExpectModalBase<about_box, read_about> {
 public:
  explicit read_about(std::string& product) : product_(product) {}

 protected:
  int OnInvoked(about_box* box) const override {
    product_ = box->product_label()->GetLabel().utf8_string();
    return wxID_OK;
  }

 private:
  std::string& product_;
};

// Every file of the registry root, with its bytes.
std::map<std::string, std::string> registry_files() {
  std::map<std::string, std::string> files;
  for (const auto& e : fsys::recursive_directory_iterator(std::getenv("QR_REGISTRY_ROOT"))) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

class MainFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wx_.started());
    for (int type = 0; type < view_type_count; ++type)
      if (type != wizard_view)
        parts_.views[type] = [this, type](wxWindow* parent, wxWindowID id) {
          auto* v = new recording_view(parent, id);
          views_[type] = v;
          return v;
        };
    parts_.run_wizard = [this](wxWindow*, int mode) {
      wizard_modes_.push_back(mode);
      return false;
    };
    parts_.global_settings = [this](wxWindow*, OptionsRecord& options) {
      options.Compress_Files = options.Compress_Files ? 0 : 1;
      ++settings_shown_;
      return settings_answer_;
    };
    parts_.choose_import_tape = [this](wxWindow*) {
      ++tapes_asked_;
      return tape_answer_;
    };
    parts_.import_set_file = [this](wxWindow*) { ++set_imports_; };
    parts_.run_backup_job = [this](wxWindow*) { ++job_runs_; };
    manager_ = make_document_manager();
    frame_ = new main_frame(manager_, parts_);
    wxTheApp->SetTopWindow(frame_);
    frame_->Show();
    frame_->NewJob();
    frame_->SwitchView(welcome_view);
  }
  void TearDown() override {
    delete frame_.get();  // now, while its document manager lives
    delete manager_;
  }

  void command(int id) {
    wxCommandEvent e(wxEVT_MENU, window_id(id));
    e.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(e);
  }
  recording_view* view(int type) { return views_[type]; }

  gui_test::wx_session wx_;
  desktop_parts parts_;
  recording_view* views_[view_type_count] = {};
  wxDocManager* manager_ = nullptr;
  wxWeakRef<main_frame> frame_;
  std::vector<int> wizard_modes_;
  int settings_shown_ = 0, tapes_asked_ = 0, set_imports_ = 0, job_runs_ = 0;
  bool settings_answer_ = false;
  int tape_answer_ = -1;
};

void collect(wxMenu* menu, std::vector<int>& ids) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSubMenu())
      collect(item->GetSubMenu(), ids);
    else if (!item->IsSeparator() && (command_of(item->GetId()) < cmd::recent_file_first ||
                                      command_of(item->GetId()) > cmd::recent_file_last))
      ids.push_back(command_of(item->GetId()));  // the recent files: below
  }
}

TEST_F(MainFrame, EveryMenuCommandReachesItsHandler) {
  const std::string job_file = std::string(std::getenv("QR_HARNESS_STATE")) + "/job one.qkp";
  std::ofstream(job_file) << "<dataset/>";
  const std::string viewer_log = std::string(std::getenv("QR_HARNESS_STATE")) + "/viewer.log";
  const std::string viewer = std::string(std::getenv("QR_HARNESS_STATE")) + "/viewer.sh";
  std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << viewer_log << "'\n";
  ::chmod(viewer.c_str(), 0755);
  fsys::remove(viewer_log);
  ::setenv("QR_VIEWER", viewer.c_str(), 1);

  std::vector<int> ids;
  wxMenuBar* bar = frame_->GetMenuBar();
  for (size_t i = 0; i < bar->GetMenuCount(); ++i) collect(bar->GetMenu(i), ids);
  ASSERT_GE(ids.size(), 25u);
  std::string about;
  int web_pages = 0;
  for (int id : ids) {
    SCOPED_TRACE(id);
    if (id == cmd::exit) continue;  // last, below
    const int type = view_of_command(id);
    if (type >= 0 && type != wizard_view) {
      frame_->SwitchView(type == welcome_view ? backup_view : welcome_view);
      command(id);
      EXPECT_EQ(frame_->current_view_type(), type);
      EXPECT_TRUE(frame_->view_bar()->GetToolState(bar_button_of(type)));
      continue;
    }
    switch (id) {
      case cmd::run_backup:
      case cmd::save_job:
      case cmd::run_restore: {
        // The job's own device settings outlast the command (a later Save writes them).
        desktop_state& state = desktop_state::get();
        state.job_devices[0].chunk_mb = state.default_devices[0].chunk_mb + 7;
        const DeviceSettingsTable job_devices = state.job_devices;
        const int target = view_handling(id);
        command(id);
        ASSERT_FALSE(view(target)->commands.empty());
        EXPECT_EQ(view(target)->commands.back(), id);
        EXPECT_EQ(std::memcmp(state.job_devices.data(), job_devices.data(), sizeof job_devices), 0);
        break;
      }
      case cmd::run_wizard:
        command(id);
        EXPECT_EQ(wizard_modes_, std::vector<int>{0});
        break;
      case cmd::new_job: {
        const int before = view(backup_view)->new_jobs;
        command(id);
        EXPECT_EQ(view(backup_view)->new_jobs, before + 1);
        EXPECT_EQ(frame_->GetTitle(), "Quorkeeper - New Backup Job");
        break;
      }
      case cmd::open_job: {
        // The file dialog comes; Cancel opens nothing.
        const size_t opened = view(backup_view)->opened.size();
        wxTEST_DIALOG(command(id), wxExpectDismissableModal<wxFileDialog>(wxID_CANCEL));
        EXPECT_EQ(view(backup_view)->opened.size(), opened);
        EXPECT_EQ(frame_->current_view_type(), backup_view);
        // A path given opens at once, names the caption and joins the recent files.
        frame_->OpenBackupJob(job_file);
        ASSERT_FALSE(view(backup_view)->opened.empty());
        EXPECT_EQ(view(backup_view)->opened.back(), job_file);
        EXPECT_EQ(frame_->GetTitle(), "Quorkeeper - job one.qkp");
        break;
      }
      case cmd::run_backup_job:
      case cmd::import_file:
      case cmd::import_tape:
      case cmd::global_settings: {
        // Each calls its part once.
        const std::map<int, int*> calls = {{cmd::run_backup_job, &job_runs_},
                                           {cmd::import_file, &set_imports_},
                                           {cmd::import_tape, &tapes_asked_},
                                           {cmd::global_settings, &settings_shown_}};
        command(id);
        EXPECT_EQ(*calls.at(id), 1);
        break;
      }
      case cmd::boot_disc:
      case cmd::help_finder:
        wxTEST_DIALOG(command(id), wxExpectModal<qr::desktop::message_dialog>(wxID_OK));
        break;
      case cmd::about:
        // The tray's box with the program's title: the same version.
        wxTEST_DIALOG(command(id), read_about(about));
        break;
      default:
        ASSERT_STRNE(web_page_of(id), "") << "a menu command without a case here";
        command(id);
        ++web_pages;
        break;
    }
  }
  EXPECT_EQ(about, about_product_text(app_title));
  EXPECT_NE(about.find(version_text), std::string::npos) << about;
  // The web pages open with the user's viewer, each its own address as the one argument.
  EXPECT_EQ(web_pages, 5);
  std::string pages;
  ASSERT_TRUE(wx_.pump_until(
      [&] {
        std::ifstream in(viewer_log);
        pages.assign(std::istreambuf_iterator<char>(in), {});
        return std::count(pages.begin(), pages.end(), '\n') == 5;
      },
      milliseconds(60000)));
  EXPECT_NE(pages.find(std::string(web_page_of(cmd::web_support)) + "\n"), std::string::npos);
  ::unsetenv("QR_VIEWER");

  // A recent file opens its job without asking.
  view(backup_view)->opened.clear();
  command(cmd::recent_file_first);
  ASSERT_FALSE(view(backup_view)->opened.empty());
  EXPECT_EQ(view(backup_view)->opened.back(), job_file);

  command(cmd::exit);
  EXPECT_TRUE(wx_.pump_until([&] { return !frame_; }));
}

// The status bar says "Ready", and while the pointer is on a menu command or a view button it
// shows that command's line; when the menu closes it says "Ready" again.
TEST_F(MainFrame, TheStatusBarSaysReadyAndEachCommandsLine) {
  wxStatusBar* status = frame_->GetStatusBar();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetStatusText(), idle_status_text);
  std::vector<int> ids;
  wxMenuBar* bar = frame_->GetMenuBar();
  for (size_t i = 0; i < bar->GetMenuCount(); ++i) collect(bar->GetMenu(i), ids);
  for (int id : ids) {
    SCOPED_TRACE(id);
    const wxString help = bar->GetHelpString(window_id(id));
    EXPECT_FALSE(help.empty());
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, window_id(id));
    highlight.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(highlight);
    EXPECT_EQ(status->GetStatusText(), help);
    wxMenuEvent closed(wxEVT_MENU_CLOSE, 0);
    closed.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(closed);
    EXPECT_EQ(status->GetStatusText(), idle_status_text);
  }
  wxToolBar* views = frame_->view_bar();
  for (size_t i = 0; i < views->GetToolsCount(); ++i) {
    const wxToolBarToolBase* tool = views->GetToolByPos(int(i));
    EXPECT_FALSE(tool->GetLongHelp().empty()) << tool->GetLabel();
  }
}

// Each command of the welcome page has a picture of its own.
TEST_F(MainFrame, EachWelcomeCommandHasItsOwnPicture) {
  const std::string page = built_in_welcome_page().utf8_string();
  std::vector<std::string> pictures;
  const std::string mark = "<img src=\"";
  for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at + 1)) {
    const size_t from = at + mark.size();
    pictures.push_back(page.substr(from, page.find('"', from) - from));
  }
  ASSERT_GE(pictures.size(), 8u);
  std::vector<std::string> sorted = pictures;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
      << testing::PrintToString(pictures);
}

TEST_F(MainFrame, ViewBarSwitchesViewsAndTellsThemWhenTheyComeAndGo) {
  const std::pair<int, int> order[] = {{cmd::bar_logs, logs_view},
                                       {cmd::bar_schedule, schedule_view},
                                       {cmd::bar_restore, restore_view},
                                       {cmd::bar_device, device_view},
                                       {cmd::bar_backup, backup_view},
                                       {cmd::bar_welcome, welcome_view}};
  for (const auto& [button, type] : order) {
    const int shown = view(type)->shown;
    wxCommandEvent click(wxEVT_TOOL, button);
    click.SetEventObject(frame_->view_bar());
    frame_->view_bar()->ProcessWindowEvent(click);
    EXPECT_EQ(frame_->current_view_type(), type);
    EXPECT_EQ(view(type)->shown, shown + 1);
    EXPECT_TRUE(view(type)->IsShown());
  }
  // Leaving the schedule view told it (it stops its refresh timer then).
  EXPECT_EQ(view(schedule_view)->hidden, 1);
  // The wizard button runs the wizard and leaves the view as it was.
  wxCommandEvent wizard(wxEVT_TOOL, cmd::bar_wizard);
  frame_->view_bar()->ProcessWindowEvent(wizard);
  EXPECT_EQ(wizard_modes_, std::vector<int>{0});
  EXPECT_EQ(frame_->current_view_type(), welcome_view);
  EXPECT_TRUE(frame_->view_bar()->GetToolState(cmd::bar_welcome));
  EXPECT_FALSE(frame_->view_bar()->GetToolState(cmd::bar_wizard));
}

// The names of the view bar's tools GTK draws pressed or lit.
std::vector<std::string> drawn_pressed(const wxToolBar& bar) {
  std::vector<std::string> pressed;
  for (size_t i = 0; i < bar.GetToolsCount(); ++i)
    if (gui_test::tool_drawn_pressed(bar, int(i)))
      pressed.push_back(bar.GetToolByPos(int(i))->GetLabel().utf8_string());
  return pressed;
}

// A click on Wizard runs the wizard over the view shown, which the bar goes on showing as the
// one chosen, while the wizard is open and once it has closed: the wizard is no view.
TEST_F(MainFrame, TheViewBarShowsTheViewUnderTheWizardAndNoWizardPressedAfter) {
  wxToolBar* bar = frame_->view_bar();
  ASSERT_TRUE(gui_test::wx_session::pump_until([&] { return bar->IsShownOnScreen(); }));
  const std::pair<int, const char*> views[] = {{schedule_view, "Schedule"},
                                               {welcome_view, "Welcome"}};
  for (const auto& [type, name] : views) {
    SCOPED_TRACE(name);
    frame_->SwitchView(type);
    std::vector<std::string> during;
    bool wizard_state_during = true;
    parts_.run_wizard = [&](wxWindow* parent, int) {
      wxDialog wizard(parent, wxID_ANY, "Wizard");
      wizard.CallAfter([&] {
        gui_test::wx_session::pump_until([&] { return wizard.IsShownOnScreen(); });
        // The pointer goes to the wizard, as the user's does.
        wxUIActionSimulator().MouseMove(wizard.GetScreenRect().GetBottomRight() - wxPoint(5, 5));
        gui_test::wx_session::pump_for(milliseconds(300));
        during = drawn_pressed(*bar);
        wizard_state_during = bar->GetToolState(cmd::bar_wizard);
        wizard.EndModal(wxID_CANCEL);
      });
      wizard.ShowModal();
      return false;
    };
    const wxRect tool = gui_test::tool_rect(*bar, bar->GetToolPos(cmd::bar_wizard));
    ASSERT_FALSE(tool.IsEmpty());
    wxUIActionSimulator mouse;
    mouse.MouseMove(bar->ClientToScreen(tool.GetPosition() + tool.GetSize() / 2));
    gui_test::wx_session::pump_for(milliseconds(100));
    mouse.MouseClick();
    ASSERT_TRUE(gui_test::wx_session::pump_until([&] { return !during.empty(); }));
    EXPECT_EQ(during, std::vector<std::string>{name});
    EXPECT_FALSE(wizard_state_during);
    gui_test::wx_session::pump_for(milliseconds(300));
    EXPECT_EQ(drawn_pressed(*bar), std::vector<std::string>{name});
    EXPECT_EQ(frame_->current_view_type(), type);
    EXPECT_FALSE(bar->GetToolState(cmd::bar_wizard));
    EXPECT_TRUE(bar->GetToolState(bar_button_of(type)));
  }
}

TEST_F(MainFrame, AJobTheViewRefusesLeavesTheCaptionAndTheRecentFiles) {
  frame_->OpenBackupJob("/home/ann/kept.qkp");
  wxFileHistory* recent = manager_->GetFileHistory();
  const size_t count = recent->GetCount();
  ASSERT_GE(count, 1u);
  frame_->OpenBackupJob("/home/ann/refused.qkp");
  EXPECT_EQ(view(backup_view)->opened.back(), "/home/ann/refused.qkp");
  EXPECT_EQ(frame_->GetTitle(), "Quorkeeper - kept.qkp");
  EXPECT_EQ(recent->GetCount(), count);
  EXPECT_EQ(recent->GetHistoryFile(0), "/home/ann/kept.qkp");
}

TEST_F(MainFrame, TheModifiedMarkIsShownOnceAndTakenAwayAgain) {
  frame_->OpenBackupJob("/home/ann/job.qkp");
  frame_->SetModifiedMark(1);
  frame_->SetModifiedMark(1);
  EXPECT_EQ(frame_->GetTitle(), "Quorkeeper - job.qkp *");
  EXPECT_EQ(desktop_state::get().job_modified, 1);
  frame_->SetModifiedMark(0);
  EXPECT_EQ(frame_->GetTitle(), "Quorkeeper - job.qkp");
  EXPECT_EQ(desktop_state::get().job_modified, 0);
}

// A job file dropped on the frame opens in the backup view, as File > Open opens it, without
// asking to save the job shown; a file that is no job file is refused with a message.
TEST_F(MainFrame, ADroppedJobFileOpensItsJob) {
  const auto drop = [this](const std::vector<std::string>& files) {
    auto* names = new wxString[files.size()];  // the event owns them
    for (size_t i = 0; i < files.size(); ++i) names[i] = wxString::FromUTF8(files[i]);
    wxDropFilesEvent dropped(wxEVT_DROP_FILES, int(files.size()), names);
    dropped.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(dropped);
  };
  frame_->SetModifiedMark(1);
  drop({"/home/ann/notes.txt", "/home/ann/Weekly.QKP"});
  ASSERT_FALSE(view(backup_view)->opened.empty());
  EXPECT_EQ(view(backup_view)->opened.back(), "/home/ann/Weekly.QKP");
  EXPECT_EQ(frame_->current_view_type(), backup_view);
  EXPECT_EQ(frame_->GetTitle(), "Quorkeeper - Weekly.QKP");
  EXPECT_EQ(desktop_state::get().job_modified, 0);

  const size_t opened = view(backup_view)->opened.size();
  wxTEST_DIALOG(drop({"/home/ann/notes.txt"}), wxExpectModal<qr::desktop::message_dialog>(wxID_OK));
  EXPECT_EQ(view(backup_view)->opened.size(), opened);
}

TEST_F(MainFrame, GlobalSettingsCancelWritesNothingAndOkSavesTheDefaults) {
  desktop_state& state = desktop_state::get();
  LoadDefaultOptions(state.default_options);
  const int compress = state.default_options.Compress_Files;
  const auto before = registry_files();
  settings_answer_ = false;
  command(cmd::global_settings);
  EXPECT_EQ(registry_files(), before) << "Cancel leaves the registry byte-identical";
  EXPECT_EQ(state.default_options.Compress_Files, compress);

  settings_answer_ = true;
  command(cmd::global_settings);
  EXPECT_EQ(state.default_options.Compress_Files, compress ? 0 : 1);
  OptionsRecord saved;
  LoadDefaultOptions(saved);
  EXPECT_EQ(saved.Compress_Files, compress ? 0 : 1);
  EXPECT_NE(registry_files(), before);
}

TEST_F(MainFrame, PlacementAndRecentFilesSurviveARestartAndAnOffScreenPlaceIsReplaced) {
  frame_->SetSize(wxRect(120, 80, 700, 500));
  wx_.pump_for(milliseconds(200));
  manager_->GetFileHistory()->AddFileToHistory("/home/ann/older.qkp");
  manager_->GetFileHistory()->AddFileToHistory("/home/ann/newer.qkp");
  frame_->Close(true);
  ASSERT_TRUE(wx_.pump_until([&] { return !frame_; }));

  bool first = true;
  // The recent files are kept with the placement, newest first.
  delete manager_;
  manager_ = make_document_manager();
  main_frame* again = new main_frame(manager_, parts_);
  ASSERT_GE(manager_->GetFileHistory()->GetCount(), 2u);
  EXPECT_EQ(manager_->GetFileHistory()->GetHistoryFile(0), "/home/ann/newer.qkp");
  EXPECT_EQ(manager_->GetFileHistory()->GetHistoryFile(1), "/home/ann/older.qkp");
  frame_ = again;
  window_placement fresh = again->placement();
  window_placement read = ReadWindowPlacement(fresh, main_frame::work_areas(), &first);
  EXPECT_FALSE(first);
  EXPECT_EQ(read.normal, (screen_rect{120, 80, 820, 580}));
  again->apply_placement(read);
  wx_.pump_for(milliseconds(200));
  EXPECT_EQ(again->GetRect(), wxRect(120, 80, 700, 500));

  window_placement away = read;
  away.normal = {5000, 4000, 5700, 4500};
  ASSERT_TRUE(WriteWindowPlacement(away));
  read = ReadWindowPlacement(fresh, main_frame::work_areas(), &first);
  EXPECT_EQ(read.normal, fresh.normal) << "off every screen: the frame's own placement";
}

// A prompt sink on a thread of its own that keeps the first device prompt of a job
// unanswered until released, so the job stays running.
class holding_sink : public control::event_sink {
 public:
  holding_sink() {
    worker_ = std::thread([this] {
      control::client c;
      uint32_t cookie = 0;
      if (!c.connect() || c.Advise(*this, "/org/quorlith/Quorkeeper/TestSink", cookie) != 0) {
        failed_ = true;
        return;
      }
      _QR_ENVIRONMENT environment{};
      environment.pMsgProc = control::monitor_caller_tag;
      c.Open(environment);
      advised_ = true;
      while (!stop_) {
        c.dispatch();
        std::lock_guard hold(lock_);
        if (release_ && held_) {
          held_->answer(2);
          held_.reset();
        }
        std::this_thread::sleep_for(milliseconds(10));
      }
      c.Unadvise(cookie);
    });
  }
  ~holding_sink() override {
    stop_ = true;
    worker_.join();
  }
  void CommandMsg(control::pending_prompt prompt) override {
    std::lock_guard hold(lock_);
    if (prompt.code() == 5 || held_) {
      prompt.answer(prompt.code() == 5 ? 0 : 2);
      return;
    }
    held_ = prompt;
  }
  bool holding() {
    std::lock_guard hold(lock_);
    return held_.has_value();
  }
  void release() { release_ = true; }
  std::atomic<bool> advised_{false}, failed_{false};

 private:
  std::mutex lock_;
  std::optional<control::pending_prompt> held_;
  std::atomic<bool> stop_{false}, release_{false};
  std::thread worker_;
};

TEST_F(MainFrame, StartEngineJobSendsTheRequestWholeAndRefusesWhatDoesNotFit) {
  harness_service::tray_stand_in tray;
  desktop_state& state = desktop_state::get();
  ASSERT_EQ(state.link.ConnectEngine(true, frame_), connect_result::connected)
      << state.link.error();
  control::client observer;
  ASSERT_TRUE(observer.connect());
  ASSERT_TRUE(job_ends(observer));

  // A backup: the request arrives as sent; the service adds only its own fields: the key it
  // chose and the copy of the script it keeps.
  ASSERT_EQ(StartScriptJob("backup", "<?xml version=\"1.0\"?>\r\n<dataset/>\r\n",
                           "/home/ann/jobs/daily.qkp", frame_),
            job_start_status::started);
  _QR_JOBINFO info{};
  ASSERT_EQ(observer.JobGetInfo(info), control::s_ok) << observer.last_error();
  EXPECT_STREQ(info.activity, "backup");
  const std::string key(info.cjobid);
  EXPECT_EQ(key.size(), 8u);
  EXPECT_EQ(std::string(info.xmlfile), "~x/runs/" + key + ".xml");
  EXPECT_STREQ(info.scriptpath, "/home/ann/jobs/daily.qkp");
  EXPECT_EQ(info.showProgress, 1);
  EXPECT_EQ(info.hJobThread, 0);
  EXPECT_EQ(info.bSchedOverwrite, 0);
  ASSERT_TRUE(job_ends(observer));

  // A path of 300 characters is refused before anything reaches the bus: the one box shown
  // is the refusal, and the engine still holds the last job's request.
  wxTEST_DIALOG(EXPECT_EQ(StartEngineJob("backup", run_copy_reference(new_job_key()),
                                         "/" + std::string(299, 'p'), frame_),
                          job_start_status::too_long),
                wxExpectModal<qr::desktop::message_dialog>(wxID_OK));
  _QR_JOBINFO after{};
  ASSERT_EQ(observer.JobGetInfo(after), control::s_ok);
  EXPECT_EQ(std::memcmp(&after, &info, sizeof info), 0);
}

TEST_F(MainFrame, ImportFromTapeStartsAnImportAndASecondJobIsRefusedWith490) {
  harness_service::tray_stand_in tray;
  desktop_state& state = desktop_state::get();
  ASSERT_EQ(state.link.ConnectEngine(true, frame_), connect_result::connected)
      << state.link.error();
  control::client observer;
  ASSERT_TRUE(observer.connect());
  ASSERT_TRUE(job_ends(observer));
  // A blank tape in the drive: the import asks what to do with it, and the sink holds that
  // question, so the job keeps running.
  const std::string tape =
      std::string(std::getenv("QR_HARNESS_STATE")) + "/devices/drive/medium.tap";
  std::ofstream(tape).flush();
  holding_sink sink;
  ASSERT_TRUE(
      wx_.pump_until([&] { return sink.advised_ || sink.failed_; }, gui_test::event_patience));
  ASSERT_TRUE(sink.advised_);

  const std::vector<int> tapes = tape_drives(state.engine.devices);
  ASSERT_FALSE(tapes.empty()) << "the harness's emulated tape drive";
  tape_answer_ = tapes.front();
  command(cmd::import_tape);
  _QR_JOBINFO info{};
  ASSERT_EQ(observer.JobGetInfo(info), control::s_ok) << observer.last_error();
  EXPECT_STREQ(info.activity, "import");
  EXPECT_EQ(std::string(info.scriptpath), tape_address(state.engine.devices, tapes.front()));
  EXPECT_EQ(std::string(info.scriptpath).rfind("tape://", 0), 0u);
  EXPECT_EQ(std::string(info.xmlfile).rfind("~x/", 0), 0u);
  EXPECT_EQ(info.showProgress, 1);

  ASSERT_TRUE(wx_.pump_until([&] { return sink.holding(); }, gui_test::event_patience));
  wxTEST_DIALOG(EXPECT_EQ(StartScriptJob("backup", "<dataset/>", "", frame_),
                          job_start_status::job_running),
                wxExpectModal<qr::desktop::message_dialog>(wxID_OK).Describe("message 490"));
  sink.release();
  EXPECT_TRUE(job_ends(observer));
  std::filesystem::remove(tape);
}

}  // namespace
}  // namespace qr::desktop
