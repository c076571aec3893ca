// quorkeeper: the desktop program. Its views and dialogs come from the folders of desktop/;
// each is installed into the main frame here, one line each (desktop/app/window/main_view.h).
#include "desktop/app/window/desktop_app.h"
#include "desktop/app/window/command_line_run.h"
#include "desktop/app/window/log_list_view.h"
#include "desktop/app/window/main_view.h"
#include "desktop/app/window/welcome_page.h"
#include "desktop/backup/window/backup_view.h"
#include "desktop/devices/window/device_view.h"
#include "desktop/options/window/program_options_sheet.h"
#include "desktop/restore/window/import_dialogs.h"
#include "desktop/restore/window/restore_view.h"
#include "desktop/schedule/window/schedule_view.h"
#include "desktop/wizard/window/wizard_sheet.h"

namespace {

// Fills in the shared set of views and actions, then leaves the rest of the start-up to the base
// class.
class quorkeeper : public qr::desktop::desktop_app {
 public:
  // The assignments store functions without calling them, so no view or dialog is made at this
  // point.
  bool OnInit() override {
    qr::desktop::desktop_parts& parts = qr::desktop::parts();
    parts.command_line_job = qr::desktop::run_command_line_job;
    parts.run_backup_job = qr::desktop::run_saved_backup_job;
    // The lambda drops whatever ImportBackupSetFile returns, leaving a callback that gives nothing
    // back.
    parts.import_set_file = [](wxWindow* parent) { qr::desktop::ImportBackupSetFile(parent); };
    parts.views[qr::desktop::logs_view] = qr::desktop::make_log_list_view;
    parts.views[qr::desktop::welcome_view] = qr::desktop::make_welcome_page;
    parts.global_settings = qr::desktop::options::RunGlobalSettings;
    parts.views[qr::desktop::backup_view] = qr::desktop::make_backup_view;
    parts.views[qr::desktop::schedule_view] = qr::desktop::schedule::make_schedule_view;
    parts.schedule_job = qr::desktop::schedule::schedule_backup_job;
    parts.run_wizard = qr::desktop::run_backup_wizard;
    parts.views[qr::desktop::device_view] = qr::desktop::devices::make_device_view;
    parts.views[qr::desktop::restore_view] = qr::desktop::make_restore_view;
    parts.choose_import_tape = qr::desktop::ChooseImportTape;
    // This comes last so that the parts are in place when the base class starts; a false result
    // makes wxWidgets end the program without entering its event loop.
    return desktop_app::OnInit();
  }
};

}  // namespace

// Generates the program's main function and the code that creates a quorkeeper; the class can stay
// in the unnamed namespace because the macro expands in the same source file.
wxIMPLEMENT_APP(quorkeeper);
