// tapeconf: the editor of the tape drive and media changer tables.
//   tapeconf          scan the SCSI buses, then edit drives.xml on one page per drive: for
//                     root the machine's (~x/), for anyone else the user's own (table_editor.h)
//   tapeconf -e       the same with the full edit (General, Blocking and Modes pages)
//   tapeconf <path>   edit that table file (a Linux path on a drive of the drive map),
//                     without a scan
// It ends with status 0 when OK saved the table, and 1 when nothing was saved (Cancel, or a
// path on no drive of the drive map). Made to end by SIGTERM (a logout) or SIGHUP it asks
// nothing, keeps the edits it shows for the next start (tapeconf/unsaved_table.h) and ends
// with 0.
#include <wx/app.h>

#include <memory>
#include <string>

#include "desktop/controls/message_dialog.h"
#include "desktop/controls/modal_dialogs.h"
#include "foundation/app_context.h"
#include "tapeconf/table_editor.h"
#include "tapeconf/unsaved_table.h"
#include "tapeconf/window/about_dialog.h"
#include "tapeconf/window/table_dialog.h"

namespace qr::tapeconf_ui {
namespace {

// Edits of the table that an earlier end kept (a logout while it was edited): the user
// chooses to take them up, to drop them, or to leave them for later. The kept file while it
// is still wanted, else empty.
std::filesystem::path offer_kept_edits(table_editor& editor, const std::string& table_path) {
  std::filesystem::path kept = kept_unsaved_table(table_path);
  if (kept.empty()) return kept;
  const int answer = desktop::show_message_box(
      nullptr, program_title, wxString::FromUTF8(kept_table_question(table_path, kept)),
      wxYES_NO | wxCANCEL | wxICON_QUESTION);
  if (answer == wxID_YES && editor.take_kept(kept)) return kept;
  if (answer == wxID_NO) {
    std::error_code ignored;
    std::filesystem::remove(kept, ignored);
  }
  return {};
}

class tapeconf_app : public wxApp {
 public:
  bool OnInit() override {
    std::string arguments;
    for (int i = 1; i < argc; ++i) arguments += (i > 1 ? " " : "") + argv[i].utf8_string();
    // The roots (~x/ and the others) are set before any path is expanded.
    const std::string program = argv[0].utf8_string();
    auto context = std::make_unique<app_context>(unistr((program + " " + arguments).c_str()));
    // SIGTERM and SIGHUP from here on: what is open is ended, innermost first, and the
    // table's edits are kept.
    desktop::end_request_watch::take_signal();
    const command_line line = read_command_line(arguments);
    if (!line.on_a_drive) {
      desktop::end_request_watch end_watch([] { return true; });
      end_watch.start();
      desktop::show_message_box(nullptr, program_title,
                                wxString::FromUTF8(outside_drive_map_text(line.path)),
                                wxOK | wxICON_WARNING);
      // Nothing was saved; only an end that was asked for ends well.
      if (desktop::end_request_watch::asked()) status_ = 0;
      return true;
    }
    table_editor editor;
    editor.start(line);
    std::filesystem::path kept;
    {
      table_dialog dialog(nullptr, editor);
      desktop::end_request_watch end_watch([&dialog] {
        dialog.end_unasked();
        return true;
      });
      dialog.CallAfter([&] {
        desktop::take_as_main_window(&dialog);
        end_watch.start();
        dialog.report_load_problem();
        kept = offer_kept_edits(editor, line.path);
        if (!kept.empty()) dialog.table_replaced();
      });
      const int ended = dialog.ShowModal();
      desktop::take_as_main_window(nullptr);
      if (ended == wxID_OK || ended == wxID_ABORT) status_ = 0;
      // Saved: the edits kept from an earlier end are in the table now.
      if (ended == wxID_OK && !kept.empty()) std::filesystem::remove(kept);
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
