#include "desktop/app/window/desktop_app.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <memory>

#include "catalog/qrcatalog.h"
#include "control/desktop_objects.h"
#include "desktop/app/catalog_route.h"
#include "desktop/app/command_line_job.h"
#include "desktop/app/detached_work.h"
#include "desktop/app/shared_folders.h"
#include "desktop/app/desktop_texts.h"
#include "desktop/app/options_registry.h"
#include "desktop/app/startup_trace.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/job_document.h"
#include "desktop/app/window/main_frame.h"
#include "desktop/app/window/message.h"
#include "desktop/app/window/splash_window.h"
#include "desktop/app/window_placement.h"
#include "desktop/controls/modal_dialogs.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/fs/user_state_folder.h"
#include "platform/registry/hive_store.h"
#include "platform/sync/user_object_name.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

// The selection tables' folder, as they take it.
constexpr char data_folder[] = "~x/data";

// The catalogue's folder, as the tables take it (a Windows path): the
// service's own database folder, so that the desktop reads and changes the job table the
// engine writes.
std::string catalog_folder() {
  std::u16string folder;
  if (fs::program_folder(folder) != fs::ok) return {};
  return fs::to_utf8(folder) + "\\Data";
}

// Top-level windows go through Destroy(), which hides them at once and deletes them when the
// event loop is idle.
struct destroy_window {
  void operator()(wxWindow* window) const { window->Destroy(); }
};

}  // namespace

bool desktop_app::OnInit() {
  // Dates and times read as the user's (the toolkit leaves the process in the C locale);
  // numbers keep the C locale, which the job scripts and tables are written in.
  std::setlocale(LC_TIME, "");
  // Only the window is one per user. A job named on the command line (a script, a scheduler,
  // a double-click on a job file) runs beside an open desktop: it shows no window of the
  // program's own and leaves the open window's selection tables alone.
  const command_line_job asked = parse_command_line(arguments());
  command_line_job_ =
      parts().command_line_job && (asked.mode != job_mode::none || !asked.job_path.empty());
  // Asked to end from the first box on (a logout over "another instance", or over the
  // splash's "cannot connect"), the box is ended as its OK would end it and the program ends
  // with status 0; once the frame is up it ends as File > Exit does. A job run from the
  // command line shows nothing to end: it keeps the signals' own meaning.
  if (!command_line_job_) end_watch_.start();
  const auto single = [this] {
    return single_.create(sync::per_user_name(control::desktop_instance_name), 0, 1);
  };
  if (!command_line_job_ && single() == sync::status::already_exists) {
    single_.close();
    another_instance_ = true;
    show_message(nullptr, text_id::another_instance, wxOK | wxICON_INFORMATION);
    return end_asked_before_frame();
  }
  SetAppName("Quorkeeper");
  SetVendorName("Quorlith");
  bool started = start();
  if (!started && command_line_job_) {
    // No service, no engine: the job was not handed over, and the status says so.
    command_line_status_ = 1;
    CallAfter([this] { ExitMainLoop(); });
    started = true;
  } else if (!started) {
    started = end_asked_before_frame();
  }
  // "log" on the command line keeps the trace going past the start-up, through a job the
  // command line runs.
  if (!asked.trace) DebugTrace(trace_close_command);
  return started;
}

std::vector<std::string> desktop_app::arguments() const {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i].utf8_string());
  return args;
}

bool desktop_app::start() {
  desktop_state& state = desktop_state::get();
  DebugTrace("Initializing...");
  DebugTrace("Loading ini information...");
  // A settings file with lines that cannot be read loses those lines, never the rest: it is
  // mended before the options are read, and the user is told once the frame shows.
  std::string settings_notice;
  reg::hive_mend mend;
  const reg::result mended =
      command_line_job_ ? reg::ok : reg::mend_hive(reg::hive::current_user, mend);
  if (mended == reg::ok && mend.damage.bad_lines > 0)
    settings_notice =
        damaged_settings_text(mend.path, mend.damage.bad_lines, mend.damage.first_bad_line,
                              mend.damage.first_bad_text, mend.set_aside);
  else if (mended == reg::bad_database)
    settings_notice = unreadable_settings_text(reg::hive_file_path(reg::hive::current_user));
  else if (mended == reg::cant_open)
    settings_notice = settings_not_a_file_text(reg::hive_file_path(reg::hive::current_user));
  LoadDefaultOptions(state.default_options, &state.windows_base);
  DebugTrace("Getting filters...");
  CreateDefaultFilterLists();
  LoadDefaultFilterLists(state.default_options, state.filters);

  // Shown from here until the frame is up; a start that stops on the way takes it down too.
  std::unique_ptr<splash_window, destroy_window> splash(new splash_window);
  const auto show = [&splash](const char* status) {
    splash->show_status(status);
    DebugTrace(status);
  };
  show("Initializing services...");
  if (state.link.ConnectEngine(false, nullptr) != connect_result::connected) return false;

  show("Connecting to engine...");
  if (!state.engine.connect(state.program_folder)) {
    DebugTrace(state.engine.error());
    splash.reset();
    show_message(nullptr, text_id::service_unavailable, wxOK | wxICON_WARNING,
                 state.engine.error());
    return false;
  }

  show("Initializing database....");
  // The shared data folder is the service's; a missing one is told once the frame shows.
  const std::string data_problem = prepare_shared_folder(state.program_folder, shared_folder::data);
  if (!data_problem.empty()) DebugTrace(data_problem);
  LoadDefaultDeviceInfo(state.default_devices, state.engine.devices);
  state.job_devices = state.default_devices;
  // Table failures are not fatal: the views show what they can read. The tables are the
  // service's: they are read here, and changed by asking the service.
  route_catalog_changes(state.engine.client());
  OpenDB();
  OpenTablesUI(catalog_folder().c_str());
  tables_open_ = true;
  if (command_line_job_) {
    // The program ends through its loop, so that scripts and schedulers see the status.
    splash.reset();
    command_line_status_ = parts().command_line_job(arguments());
    CallAfter([this] { ExitMainLoop(); });
    return true;
  }
  if (state.default_options.Run_Cleanup) PackAndCompress();
  DebugTrace("Opening CB tables");
  const bool selection_open = selection::OpenCheckboxTable(data_folder) == 0;
  if (!selection_open) DebugTrace("The selection tables cannot be opened");
  DebugTrace("Clearing tables");
  selection::ClearTable(0);
  show("Checking options");

  show("Creating views...");
  documents_ = make_document_manager();
  frame_ = new main_frame(documents_, parts());
  SetTopWindow(frame_);
  frame_->NewJob();
  show("Updating configuration...");
  splash.reset();

  DebugTrace("Setting up windows");
  bool first_start = false;
  const window_placement placement =
      ReadWindowPlacement(frame_->placement(), main_frame::work_areas(), &first_start);
  frame_->apply_placement(placement);
  frame_->SwitchView(welcome_view);
  frame_->DragAcceptFiles(true);
  // Bound after the frame's own handler, so run before it: the frame's close stores its
  // settings into the batch.
  frame_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (!end_writes_) end_writes_.emplace(reg::hive::current_user);
    e.Skip();
  });
  // An end asked for while the frame came up (the splash lets the loop turn) closes it from
  // here on, as File > Exit does, rather than a frame still being filled.
  frame_ready_ = true;
  DebugTrace("Running");
  // Without its tables every tick would be lost without a word: say so once the frame shows.
  if (!selection_open)
    CallAfter([this] {
      show_text(frame_, selection_tables_unavailable_text(fs::user_state_folder_name().string()),
                wxOK | wxICON_WARNING);
    });
  if (!data_problem.empty())
    CallAfter([this, data_problem] { show_text(frame_, data_problem, wxOK | wxICON_WARNING); });
  if (!settings_notice.empty())
    CallAfter(
        [this, settings_notice] { show_text(frame_, settings_notice, wxOK | wxICON_WARNING); });
  if (state.default_options.Start_Wiz_Mode) CallAfter([this] { frame_->RunWizard(0); });
  return true;
}

bool desktop_app::end_asked_before_frame() {
  if (!end_request_watch::asked()) return false;
  // The loop runs only to end: nothing was opened that the end would store.
  CallAfter([this] { ExitMainLoop(); });
  return true;
}

bool desktop_app::close_frame() {
  if (!frame_ready_) return false;
  frame_->Close(true);
  return true;
}

int desktop_app::OnRun() {
  const int status = wxApp::OnRun();
  run_status_ = command_line_status_ >= 0 ? command_line_status_ : status;
  return run_status_;
}

int desktop_app::OnExit() {
  if (another_instance_) return -1;
  DebugTrace("Exiting");  // traced with "log" only: the trace has ended otherwise
  end_watch_.stop();
  desktop_state& state = desktop_state::get();
  if (frame_) SaveDefaultOptions(state.default_options);
  end_writes_.reset();  // stored here, once
  // A thread left to end by itself still runs (a count held in a listing, a test mail
  // waiting on its server): the process ends here, its settings stored. Going on would close
  // the tables (whose lock a held count may keep) and run the static destructors under that
  // thread; and a sanitizer build's leak check would wait as long as the thread is held, as
  // it stops every thread first and one held in the kernel stops only when its read returns.
  if (detached_work::running() > 0) {
    std::fflush(nullptr);
    ::_exit(run_status_);
  }
  if (tables_open_) {
    CloseTablesUI();
    CloseVersionTables();
  }
  delete documents_;
  documents_ = nullptr;
  return wxApp::OnExit();
}

}  // namespace qr::desktop
