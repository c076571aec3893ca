// tapeconf: the editor of the tape drive and media changer tables.
//   tapeconf          scan the SCSI buses, then edit drives.xml on one page per drive: for
//                     root the machine's (~x/), for anyone else the user's own (table_editor.h)
//   tapeconf -e       the same with the full edit (General, Blocking and Modes pages)
//   tapeconf <path>   edit that table file (a Linux path on a drive of the drive map),
//                     without a scan
// It ends with status 0 when OK saved the table, and 1 when nothing was saved (Cancel, or a
// path on no drive of the drive map).
#include <wx/app.h>

#include <memory>
#include <string>

#include "desktop/controls/message_dialog.h"
#include "foundation/app_context.h"
#include "platform/security/groups.h"
#include "platform/sync/object_access.h"
#include "tapeconf/table_editor.h"
#include "tapeconf/window/about_dialog.h"
#include "tapeconf/window/table_dialog.h"

namespace qr::tapeconf_ui {
namespace {

class tapeconf_app : public wxApp {
 public:
  bool OnInit() override {
    // What this program makes that the service or the user's other programs open is the users'
    // group's, like the service's own objects.
    sync::share_objects_with(sec::users_group);
    std::string arguments;
    for (int i = 1; i < argc; ++i) arguments += (i > 1 ? " " : "") + argv[i].utf8_string();
    // The roots (~x/ and the others) are set before any path is expanded.
    const std::string program = argv[0].utf8_string();
    auto context = std::make_unique<app_context>(unistr((program + " " + arguments).c_str()));
    const command_line line = read_command_line(arguments);
    if (!line.on_a_drive) {
      desktop::show_message_box(nullptr, program_title,
                                wxString::FromUTF8(outside_drive_map_text(line.path)),
                                wxOK | wxICON_WARNING);
      return true;
    }
    table_editor editor;
    editor.start(line);
    {
      table_dialog dialog(nullptr, editor);
      dialog.CallAfter([&dialog] { dialog.report_load_problem(); });
      if (dialog.ShowModal() == wxID_OK) status_ = 0;
    }
    return true;
  }
  // Everything ran in OnInit: no loop is left to run, only the status to give.
  int OnRun() override { return status_; }

 private:
  int status_ = 1;
};

}  // namespace
}  // namespace qr::tapeconf_ui

wxIMPLEMENT_APP(qr::tapeconf_ui::tapeconf_app);
