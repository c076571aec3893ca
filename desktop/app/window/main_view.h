#pragma once
// How views and dialogs plug into the main frame.
//
// A main view is any window (a wxPanel, a form, a splitter) made by a factory the program
// installs by view type; the frame owns it as a page of its view book and shows one at a time
// (SwitchView). A view that wants to hear from the frame also derives from main_view and
// overrides what it needs; the frame finds it with dynamic_cast.
//
// Commands the frame passes on (Run Backup, Save, Save As, Print to the backup view; Run
// Restore to the restore view: frame_commands.h, view_handling) reach the view's window as
// ordinary wxEVT_MENU events with the command's window id, so the view binds them like any
// other:
//
//   Bind(wxEVT_MENU, &backup_page::OnSave, this, window_id(cmd::save_job));
//
// Dialogs and programs that live outside the frame are the desktop_parts entries below. The
// program fills them in one place (desktop/quorkeeper_main.cpp), one line per part:
//
//   parts.views[backup_view] = make_backup_view;
//   parts.global_settings = run_global_settings;
//
// A view type with no factory shows an empty page with the view's name; a command whose part
// is missing is greyed.

#include <functional>
#include <string>
#include <vector>

#include <wx/window.h>

#include "control/control_records.h"
#include "desktop/app/frame_commands.h"
#include "desktop/app/options_record.h"

namespace qr::desktop {

class main_view {
 public:
  virtual ~main_view() = default;
  // The view is about to be shown by SwitchView: refresh what it shows.
  virtual void view_shown() {}
  // Another view replaces it (the schedule view stops its refresh timer here).
  virtual void view_hidden() {}
  // Backup view: reset to a new, unnamed job (New Backup Job after the first).
  virtual void new_job() {}
  // Backup view: load the saved job at `path`; false when it was refused (the view has said
  // why), so the frame names neither it nor its file.
  virtual bool open_job(const std::string& path) {
    (void)path;
    return false;
  }
};

// Makes a view as a child of `parent` with the window id `id`.
using view_factory = std::function<wxWindow*(wxWindow* parent, wxWindowID id)>;

struct desktop_parts {
  view_factory views[view_type_count];  // wizard_view has none
  // The backup and restore wizard, modal; mode 0 normal (with its opening page), 1 disaster
  // recovery. Answers whether the backup view should start a new job afterwards.
  std::function<bool(wxWindow* parent, int mode)> run_wizard;
  // The Global Settings sheet over the user's default options, modal; true on OK (the frame
  // then saves them), false on Cancel (nothing is written).
  std::function<bool(wxWindow* parent, OptionsRecord& defaults)> global_settings;
  // The tape-drive choice of Import from tape: a device number, or -1 on Cancel.
  std::function<int(wxWindow* parent)> choose_import_tape;
  // Import from a backup-set file; Run backup job (a saved job file from the File menu).
  std::function<void(wxWindow* parent)> import_set_file;
  std::function<void(wxWindow* parent)> run_backup_job;
  // A job named on the command line, run without a window: no_command_line_job when the
  // arguments name no job (the program then shows its frame), else the status the program
  // ends with: 0 when the job was handed to the engine, 1 when it was not.
  std::function<int(const std::vector<std::string>& args)> command_line_job;
  // The Schedule Options dialog for the backup view's job, modal, given the schedule request
  // the view preset (action, job name, key and job file); true on OK.
  std::function<bool(wxWindow* parent, const _QR_SCH_REC& preset, const std::string& job_name)>
      schedule_job;
};

inline constexpr int no_command_line_job = -1;

// The program's parts (one per process).
desktop_parts& parts();

}  // namespace qr::desktop
