// tapeconf: the editor of the tape drive and media changer tables.
//   tapeconf          scan the SCSI buses, then edit ~x/drives.xml on one page per drive
//   tapeconf -e       the same with the full edit (General, Blocking and Modes pages)
//   tapeconf <path>   edit that table file (a Linux path), without a scan
#include <wx/app.h>

#include <memory>
#include <string>

#include "foundation/app_context.h"
#include "platform/security/groups.h"
#include "platform/sync/object_access.h"
#include "tapeconf/table_editor.h"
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
    table_editor editor;
    editor.start(read_command_line(arguments));
    {
      table_dialog dialog(nullptr, editor);
      dialog.ShowModal();
    }
    return false;
  }
};

}  // namespace
}  // namespace qr::tapeconf_ui

wxIMPLEMENT_APP(qr::tapeconf_ui::tapeconf_app);
