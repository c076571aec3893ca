#pragma once
// The main window: the menu bar, the accelerators, the view bar (one radio button per main
// view) and the status bar around a book of the six main views, of which one is shown.
//
// Every menu command comes here. The frame carries out the program-wide ones itself (views,
// New and Open, Global Settings, Import from tape, the web pages, About, Exit), passes the
// job commands on to the view that owns them (main_view.h), and calls the program's parts for
// the dialogs that live elsewhere. A command whose part is missing is greyed.

#include <string>
#include <vector>

#include <wx/docview.h>
#include <wx/simplebook.h>
#include <wx/toolbar.h>

#include "desktop/app/frame_commands.h"
#include "desktop/app/window_placement.h"
#include "desktop/app/window/main_view.h"

namespace qr::desktop {

// The status bar's message pane while the pointer is on no command.
inline constexpr char idle_status_text[] = "Ready";
// The frame's width and height when no placement of an earlier run is kept: the size the
// views are laid out for.
inline constexpr int main_frame_width = 960, main_frame_height = 700;

// The main views' window ids (the pane ids 0xE900 to 0xE905, as window_id gives them).
inline constexpr wxWindowID view_window_ids[view_type_count] = {
    window_id(0xE901), wxID_ANY,          window_id(0xE900), window_id(0xE902),
    window_id(0xE903), window_id(0xE904), window_id(0xE905)};

class main_frame : public wxDocParentFrame {
 public:
  main_frame(wxDocManager* manager, const desktop_parts& parts);
  ~main_frame() override;

  // Shows the view of `type` (the wizard for wizard_view, which changes no view) and checks
  // its view-bar button. Answers the view that was shown before.
  wxWindow* SwitchView(int type);
  int current_view_type() const { return current_; }
  wxWindow* view(int type) const;
  wxToolBar* view_bar() const { return bar_; }

  // Records whether the job shown has unsaved changes and shows it as " *" in the caption.
  void SetModifiedMark(int modified);
  // New Backup Job, Open Backup Job (an empty path asks for one), the wizard.
  void NewJob();
  void OpenBackupJob(const std::string& path);
  // Files dropped on the frame: the job file among them opens (as a recent file does, without
  // asking to save the job shown); other files are refused with a message.
  void OpenDroppedFiles(const std::vector<std::string>& files);
  void RunWizard(int mode = 0);

  // The placement to keep (show command and normal rectangle), and applying a stored one:
  // the frame is shown, maximised when the placement says so.
  window_placement placement() const;
  void apply_placement(const window_placement& placement);
  // The work areas of the screens.
  static std::vector<screen_rect> work_areas();

 private:
  void build_menus();
  void build_view_bar();
  void build_views();
  void bind_commands();
  void on_command(wxCommandEvent& event);
  void pass_on(int type, wxCommandEvent& event);
  void global_settings();
  void import_from_tape();
  void show_about();
  void set_caption(const std::string& suffix);
  bool command_available(int id) const;

  const desktop_parts& parts_;
  wxSimplebook* book_ = nullptr;
  wxToolBar* bar_ = nullptr;
  wxWindow* views_[view_type_count] = {};
  int current_ = -1;
  bool first_document_ = true;
  bool flat_look_ = true;
  wxRect normal_rect_;
};

}  // namespace qr::desktop
