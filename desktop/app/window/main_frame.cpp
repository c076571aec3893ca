/*
 * Runs the main window: it builds the menus, the view bar and a book of views, and turns commands
 * into actions. A command id is first brought to its common form by command_of; on_command then
 * switches the view, passes the command to the view that handles it, or acts itself, often through
 * a function in parts_. SwitchView keeps the book, the bar and current_ in step, and views hear of
 * it through the main_view hooks. The shared job state lives in desktop_state, while window
 * placement, recent files and the flat look are stored for the next start.
 */
#include "desktop/app/window/main_frame.h"

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/choicdlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "desktop/app/about_texts.h"
#include "desktop/app/desktop_texts.h"
#include "desktop/app/chooser_folder.h"
#include "desktop/app/shared_folders.h"
#include "desktop/app/device_settings.h"
#include "desktop/app/options_registry.h"
#include "desktop/app/registry_key.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/job_start.h"
#include "desktop/app/window/message.h"
#include "desktop/app/window_placement.h"
#include "desktop/controls/about_box.h"
#include "platform/process/program_start.h"

namespace qr::desktop {
namespace {

constexpr char settings_section[] = "Settings";
constexpr char recent_section[] = "Recent File List";
constexpr char flat_look_value[] = "bXPMode";

struct view_text {
  const char* name;    // the page's name while no view is installed
  const char* button;  // the view bar's text
  wxArtID art;
  const char* prompt;  // the status bar's line for its button and menu item
};
// Indexed by view type, so the rows must stand in the order of the view type values; bar_order
// alone decides how the buttons are arranged.
const view_text view_texts[view_type_count] = {
    {"Welcome", "&Welcome", wxART_GO_HOME, "Show the welcome page"},
    {"Wizard", "W&izard", wxART_TIP, "Let the wizard guide you through a backup or a restore"},
    {"Backup", "&Backup", wxART_FILE_SAVE, "Choose files and folders and back them up"},
    {"Restore", "R&estore", wxART_UNDO, "Bring back files from a backup set"},
    {"Logs", "&Logs", wxART_REPORT_VIEW, "See what your jobs did"},
    {"Schedule", "&Schedule", wxART_LIST_VIEW, "Run backup jobs at set times"},
    {"Device", "&Device", wxART_HARDDISK, "Look after your drives, discs and tapes"}};
// The view bar's order.
constexpr int bar_order[] = {welcome_view, wizard_view,   backup_view, restore_view,
                             logs_view,    schedule_view, device_view};

// The page a view type takes in the book.
constexpr int page_of(int type) { return type < wizard_view ? type : type - 1; }

// An empty page with the view's name, until the view's own window is installed.
class placeholder_view : public wxPanel {
 public:
  placeholder_view(wxWindow* parent, wxWindowID id, const char* name) : wxPanel(parent, id) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddStretchSpacer();
    sizer->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(name) + " view"), 0,
               wxALIGN_CENTER);
    sizer->AddStretchSpacer();
    SetSizer(sizer);
  }
};

// Gives null for a null window and for one that is no main_view, such as a placeholder, so callers
// test the result before using a hook.
main_view* hooks_of(wxWindow* w) { return dynamic_cast<main_view*>(w); }

wxMenuItem* add(wxMenu* menu, int id, const char* text, const char* help = "") {
  return menu->Append(window_id(id), wxString::FromUTF8(text), wxString::FromUTF8(help));
}

}  // namespace

// The order matters: flat_look_ is read before the bar that uses it is built, and the menus exist
// before the recent files are added, so that these appear in the File menu.
main_frame::main_frame(wxDocManager* manager, const desktop_parts& parts)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, wxString::FromUTF8(app_title),
                       wxDefaultPosition, wxSize(main_frame_width, main_frame_height)),
      parts_(parts) {
  CRegistryKey key(reg::hive::current_user, options_key);
  flat_look_ = key.ReadDword(settings_section, flat_look_value, 1) != 0;
  build_menus();
  // "File1" is the newest; adding puts a file first, so the oldest goes in first.
  wxFileHistory* recent = GetDocumentManager()->GetFileHistory();
  // With four entries the keys are read as File4, File3, File2, File1, which leaves File1 on top.
  // Empty values are skipped.
  for (int i = recent->GetMaxFiles(); i >= 1; --i) {
    const std::string file = key.ReadString(recent_section, "File" + std::to_string(i), "");
    if (!file.empty()) recent->AddFileToHistory(wxString::FromUTF8(file));
  }
  build_view_bar();
  CreateStatusBar(1);
  // The message pane says "Ready" while the pointer is on no command, and a command's line
  // while it is (the menus and the view bar give theirs).
  SetStatusText(idle_status_text);
  build_views();
  bind_commands();
}

// Writes each recent-file slot, the unused ones as empty text: with two files in a list of four,
// File3 and File4 are cleared, so older names do not return at the next start. The document
// manager must still exist here, as it holds the list.
main_frame::~main_frame() {
  CRegistryKey key(reg::hive::current_user, options_key, true);
  key.WriteDword(settings_section, flat_look_value, flat_look_ ? 1 : 0);
  const wxFileHistory* recent = GetDocumentManager()->GetFileHistory();
  for (size_t i = 0; i < size_t(recent->GetMaxFiles()); ++i)
    key.WriteString(recent_section, "File" + std::to_string(i + 1),
                    i < recent->GetCount() ? recent->GetHistoryFile(i).utf8_string() : "");
}

void main_frame::build_menus() {
  auto* file = new wxMenu;
  add(file, cmd::new_job, "&New backup job\tCtrl+N", "Start a new backup job");
  add(file, cmd::open_job, "&Open backup job...\tCtrl+O", "Open a saved backup job");
  add(file, cmd::run_backup_job, "&Run backup job...\tCtrl+R", "Run a saved backup job");
  auto* import = new wxMenu;
  add(import, cmd::import_file, "Import from &file...", "Import a backup set from a file");
  add(import, cmd::import_tape, "Import from &tape...", "Import a backup set from a tape");
  file->AppendSubMenu(import, "&Import backup set\tCtrl+I");
  file->AppendSeparator();
  add(file, cmd::save_job, "&Save backup job\tCtrl+S", "Save the backup job");
  file->AppendSeparator();
  // Registering the menu is what brings the saved files into it, since the constructor adds them
  // to the history only after build_menus().
  GetDocumentManager()->FileHistoryUseMenu(file);
  GetDocumentManager()->FileHistoryAddFilesToMenu(file);
  file->AppendSeparator();
  add(file, cmd::exit, "E&xit", "Quit the program");

  auto* run = new wxMenu;
  add(run, cmd::run_backup, "&Backup", "Run the backup job shown");
  add(run, cmd::run_restore, "&Restore", "Restore the selected files");
  add(run, cmd::run_wizard, "&Wizard", "Run the backup and restore wizard");

  auto* view = new wxMenu;
  add(view, cmd::view_welcome, "&Welcome\tAlt+W", view_texts[welcome_view].prompt);
  add(view, cmd::view_backup, "&Backup\tAlt+B", view_texts[backup_view].prompt);
  add(view, cmd::view_restore, "&Restore\tAlt+E", view_texts[restore_view].prompt);
  add(view, cmd::view_logs, "&Logs\tAlt+L", view_texts[logs_view].prompt);
  add(view, cmd::view_schedule, "&Schedule\tAlt+S", view_texts[schedule_view].prompt);
  add(view, cmd::view_device, "&Device\tAlt+D", view_texts[device_view].prompt);
  view->AppendSeparator();
  add(view, cmd::global_settings, "&Global Settings...", "Change the program's default options");

  auto* tools = new wxMenu;
  add(tools, cmd::boot_disc, "&Create Disaster Recovery boot disc...",
      "Make a disc that starts this computer for a recovery");

  auto* help = new wxMenu;
  add(help, cmd::help_finder, "&Help Topics\tF1", "Read how the program works");
  auto* web = new wxMenu;
  add(web, cmd::web_product, "&Product Information", "Open the product's web page");
  add(web, cmd::web_upgrade, "&Upgrade Information", "Open the web page about upgrades");
  add(web, cmd::web_sales, "&Contact Sales", "Open the sales contact web page");
  add(web, cmd::web_support, "&Technical Support", "Open the technical support web page");
  add(web, cmd::web_online_center, "&Quorlith Online Center",
      "Open the Quorlith Online Center web page");
  help->AppendSubMenu(web, "&On The Web");
  help->AppendSeparator();
  // The joined text is a temporary that lives until the end of this statement; add() has made its
  // own wxString of it by then.
  add(help, cmd::about, (string_text(text_id::about_item) + app_title).c_str(),
      "Show the program's version and copyright");

  auto* bar = new wxMenuBar;
  bar->Append(file, "&File");
  bar->Append(run, "&Run");
  bar->Append(view, "&View");
  bar->Append(tools, "&Tools");
  bar->Append(help, "&Help");
  // Menus belong to the bar and the bar now belongs to the frame, so nothing here is deleted by
  // hand.
  SetMenuBar(bar);

  // The keys the menus do not show.
  wxAcceleratorEntry keys[] = {
      {wxACCEL_CTRL, 'P', window_id(cmd::print)},
      {wxACCEL_CTRL, 'Z', window_id(cmd::undo)},
      {wxACCEL_ALT, WXK_BACK, window_id(cmd::undo)},
      {wxACCEL_CTRL, 'X', window_id(cmd::cut)},
      {wxACCEL_SHIFT, WXK_DELETE, window_id(cmd::cut)},
      {wxACCEL_CTRL, 'C', window_id(cmd::copy)},
      {wxACCEL_CTRL, WXK_INSERT, window_id(cmd::copy)},
      {wxACCEL_CTRL, 'V', window_id(cmd::paste)},
      {wxACCEL_SHIFT, WXK_INSERT, window_id(cmd::paste)},
      {wxACCEL_SHIFT, WXK_F1, window_id(cmd::context_help)},
      {wxACCEL_NORMAL, WXK_F6, window_id(cmd::next_pane)},
      {wxACCEL_SHIFT, WXK_F6, window_id(cmd::previous_pane)},
  };
  // These ids go through window_id just as the bindings in bind_commands() do; a key whose id
  // differed from the bound one would do nothing.
  SetAcceleratorTable(wxAcceleratorTable(std::size(keys), keys));
}

void main_frame::build_view_bar() {
  bar_ = CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT | (flat_look_ ? wxTB_FLAT : 0));
  bar_->SetToolBitmapSize(wxSize(32, 32));
  for (int type : bar_order) {
    const view_text& t = view_texts[type];
    wxString label = wxString::FromUTF8(t.button);
    // Tool labels are given without the menus' mnemonic mark: "W&izard" becomes "Wizard".
    label.Replace("&", "");
    // Neighbouring radio tools form one group, so pressing one releases the others; a separator
    // between them would split the group.
    bar_->AddRadioTool(bar_button_of(type), label,
                       wxArtProvider::GetBitmap(t.art, wxART_TOOLBAR, wxSize(32, 32)), wxNullBitmap,
                       label, wxString::FromUTF8(t.prompt));
  }
  bar_->Realize();
}

// Gives each view type but the wizard a page, in type order. page_of depends on that: types after
// the wizard move down by one, so backup, type 2, is page 1. Skipping another type here would
// shift the pages without page_of knowing.
void main_frame::build_views() {
  book_ = new wxSimplebook(this, wxID_ANY);
  for (int type = 0; type < view_type_count; ++type) {
    if (type == wizard_view) continue;
    const view_factory& make = parts_.views[type];
    // A missing factory and a factory that returns null are treated alike: a placeholder takes the
    // page, which keeps the page numbers right.
    wxWindow* w = make ? make(book_, view_window_ids[type]) : nullptr;
    if (!w) w = new placeholder_view(book_, view_window_ids[type], view_texts[type].name);
    views_[type] = w;
    book_->AddPage(w, wxString::FromUTF8(view_texts[type].name));
  }
  // The book and its views take the frame's room now: GTK lays the frame out as it is shown,
  // before the frame's first size event, and a view of the default 20 x 20 pixels has no room
  // for its scroll bars (a GTK critical at every start).
  book_->SetSize(GetClientSize());
}

wxWindow* main_frame::view(int type) const {
  return type >= 0 && type < view_type_count ? views_[type] : nullptr;
}

// Serves both to grey out commands and as on_command's check before acting. A command handled by a
// view is available unless that view is a placeholder; one that needs a function from parts_ is
// available only when that function was supplied. The rest count as available.
bool main_frame::command_available(int id) const {
  const int target = view_handling(id);
  if (target >= 0) return dynamic_cast<placeholder_view*>(views_[target]) == nullptr;
  if (view_of_command(id) == wizard_view) return bool(parts_.run_wizard);
  switch (id) {
    case cmd::run_wizard: return bool(parts_.run_wizard);
    case cmd::global_settings: return bool(parts_.global_settings);
    case cmd::import_file: return bool(parts_.import_set_file);
    case cmd::run_backup_job: return bool(parts_.run_backup_job);
    default: return true;
  }
}

void main_frame::bind_commands() {
  // This range is bound by its plain ids, while the menus create the same items through window_id;
  // it works only as long as window_id keeps these ids within the range.
  Bind(wxEVT_MENU, &main_frame::on_command, this, cmd::view_welcome, cmd::bar_device);
  auto update = [this](wxUpdateUIEvent& e) { e.Enable(command_available(command_of(e.GetId()))); };
  const int others[] = {cmd::new_job,      cmd::open_job,       cmd::save_job,
                        cmd::save_job_as,  cmd::print,          cmd::exit,
                        cmd::run_backup_job, cmd::import_tape,  cmd::run_backup,
                        cmd::run_restore,  cmd::run_wizard,     cmd::welcome_restore,
                        cmd::welcome_wizard, cmd::global_settings, cmd::boot_disc,
                        cmd::help_finder,  cmd::help,           cmd::context_help,
                        cmd::help_index,   cmd::web_product,    cmd::web_upgrade,
                        cmd::web_sales,    cmd::web_support,    cmd::web_online_center,
                        cmd::about,        cmd::undo,           cmd::cut,
                        cmd::copy,         cmd::paste,          cmd::next_pane,
                        cmd::previous_pane};
  for (int id : others) {
    Bind(wxEVT_MENU, &main_frame::on_command, this, window_id(id));
    Bind(wxEVT_UPDATE_UI, update, window_id(id));
  }
  Bind(wxEVT_UPDATE_UI, update, cmd::view_welcome, cmd::bar_device);
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent& e) {
        desktop_state::get().job_modified = 0;
        // The id's distance from the first recent-file id is the index in the history: the first
        // id gives 0, the newest file.
        const wxString path = GetDocumentManager()->GetHistoryFile(
            size_t(e.GetId() - window_id(cmd::recent_file_first)));
        if (!path.empty()) OpenBackupJob(path.utf8_string());
      },
      window_id(cmd::recent_file_first), window_id(cmd::recent_file_last));
  // The view shown gets view_hidden() while its window still exists, and the placement is written
  // before the frame goes. Skip() hands the event on to the base frame's close handling; without
  // it the window would stay open.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (current_ >= 0 && views_[current_]) {
      if (main_view* v = hooks_of(views_[current_])) v->view_hidden();
    }
    WriteWindowPlacement(placement());
    e.Skip();
  });
  // The normal rectangle is what a maximised or minimised window comes back to.
  auto track = [this](wxEvent& e) {
    e.Skip();
    // Sizes from before the frame is shown are ignored, which is why apply_placement() records the
    // rectangle itself.
    if (IsShown() && !IsMaximized() && !IsIconized()) normal_rect_ = GetRect();
  };
  Bind(wxEVT_SIZE, track);
  Bind(wxEVT_MOVE, track);
  // Files dropped on the frame (start-up lets it take them): a job file opens as File > Open
  // opens it.
  Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& e) {
    std::vector<std::string> files;
    for (int i = 0; i < e.GetNumberOfFiles(); ++i) files.push_back(e.GetFiles()[i].utf8_string());
    OpenDroppedFiles(files);
  });
  // Coming back from the task bar onto the welcome page reloads it.
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
    e.Skip();
    if (IsIconized() && current_ == welcome_view) SwitchView(welcome_view);
  });
}

// Tries the cases in a fixed order: unavailable, a change of view, a command for one view, then
// the frame's own. The availability check is repeated here because a command can arrive before the
// update events have greyed it out.
void main_frame::on_command(wxCommandEvent& event) {
  const int id = command_of(event.GetId());
  if (!command_available(id)) return;
  const int type = view_of_command(id);
  if (type >= 0) {
    SwitchView(type);
    return;
  }
  const int target = view_handling(id);
  if (target >= 0) {
    // Run > Backup leaves the job's device settings as they are: the job stays open in the
    // backup view, and its next Save writes them beside it.
    pass_on(target, event);
    return;
  }
  switch (id) {
    case cmd::new_job:
      NewJob();
      return;
    case cmd::open_job:
      desktop_state::get().job_modified = 0;
      OpenBackupJob({});
      return;
    case cmd::run_backup_job:
      // Called without a test of its own: command_available() has already made sure that this
      // function was supplied. The same holds for import_set_file and global_settings.
      parts_.run_backup_job(this);
      return;
    case cmd::import_file:
      parts_.import_set_file(this);
      return;
    case cmd::import_tape:
      import_from_tape();
      return;
    case cmd::exit:
      Close();
      return;
    case cmd::run_wizard:
      RunWizard(0);
      return;
    case cmd::global_settings:
      global_settings();
      return;
    case cmd::boot_disc:
    case cmd::help_finder:
    case cmd::help:
    case cmd::context_help:
    case cmd::help_index:
      // Neither the boot-disc program nor a help system exists on this system.
      show_text(this, not_present_text, wxOK | wxICON_INFORMATION);
      return;
    case cmd::about:
      show_about();
      return;
    case cmd::undo:
    case cmd::cut:
    case cmd::copy:
    case cmd::paste: {
      // The edit keys act on the focused control, as its own stock commands.
      const int stock = id == cmd::undo ? wxID_UNDO
                        : id == cmd::cut ? wxID_CUT
                        : id == cmd::copy ? wxID_COPY
                                          : wxID_PASTE;
      // With no focused control the edit keys do nothing. The event is made anew because a stock
      // control knows the wx ids, not the frame's own, and it goes straight to the control's
      // handler.
      if (wxWindow* focus = wxWindow::FindFocus()) {
        wxCommandEvent edit(wxEVT_MENU, stock);
        edit.SetEventObject(focus);
        focus->GetEventHandler()->ProcessEvent(edit);
      }
      return;
    }
    case cmd::next_pane:
    case cmd::previous_pane:
      return;  // the frame has one pane
    default:
      break;
  }
  // A command without a web page gives an empty string, not null, and starts nothing.
  if (const char* page = web_page_of(id); *page) proc::open_with_viewer(page);
}

// Sends a fresh event under the command's common id, so the view needs to bind only that one,
// whichever menu item or button was used.
void main_frame::pass_on(int type, wxCommandEvent& event) {
  wxWindow* target = views_[type];
  if (!target) return;
  wxCommandEvent passed(wxEVT_MENU, window_id(command_of(event.GetId())));
  passed.SetEventObject(this);
  target->GetEventHandler()->ProcessEvent(passed);
}

// Shows a view and returns the one shown before, or null if there was none. For an unknown type,
// or one without a window, it changes nothing and still returns the current view.
wxWindow* main_frame::SwitchView(int type) {
  wxWindow* before = current_ >= 0 ? views_[current_] : nullptr;
  if (type == wizard_view) {
    // The wizard is a dialog over the view shown, no view of its own: the bar goes on showing
    // that view as the one chosen while the wizard is open (a click on the tool made the tool
    // the bar's chosen one).
    if (current_ >= 0) bar_->ToggleTool(bar_button_of(current_), true);
    RunWizard(0);
    return before;
  }
  if (type < 0 || type >= view_type_count || !views_[type]) return before;
  // Choosing the view already shown calls view_shown() without view_hidden(); the reload of the
  // welcome page on activation relies on this.
  if (before && current_ != type) {
    if (main_view* v = hooks_of(before)) v->view_hidden();
  }
  // ChangeSelection, unlike SetSelection, sends no page-change events.
  book_->ChangeSelection(size_t(page_of(type)));
  // current_ still names the previous view while this hook runs; it is updated only afterwards.
  if (main_view* v = hooks_of(views_[type])) v->view_shown();
  // Needed when the view was chosen by menu or by code. ToggleTool sends no command event, so this
  // does not lead back into SwitchView.
  bar_->ToggleTool(bar_button_of(type), true);
  current_ = type;
  views_[type]->Refresh();
  return before;
}

// wxRect's right and bottom are the last pixels inside, while screen_rect takes the first ones
// outside, hence the + 1: an area 1920 wide from 0 has GetRight() 1919 and is stored as 0 to 1920.
std::vector<screen_rect> main_frame::work_areas() {
  std::vector<screen_rect> areas;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    const wxRect r = wxDisplay(i).GetClientArea();
    areas.push_back({r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1});
  }
  return areas;
}

window_placement main_frame::placement() const {
  window_placement p;
  p.show = IsIconized() ? show_minimised : IsMaximized() ? show_maximised : show_normal;
  // normal_rect_ is empty until a placement was applied or a normal size was seen; the present
  // rectangle stands in for it then.
  const wxRect r = normal_rect_.IsEmpty() ? GetRect() : normal_rect_;
  p.normal = {r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
  return p;
}

void main_frame::apply_placement(const window_placement& p) {
  // Fitted to a work area (fit_to_screens), so its size is an int.
  const wxRect r(p.normal.left, p.normal.top, static_cast<int>(p.normal.width()),
                 static_cast<int>(p.normal.height()));
  // An empty rectangle leaves the size given at construction. Otherwise the size is set before
  // Show() and Maximize(), so the window appears in place and has a normal size to return to.
  if (!r.IsEmpty()) {
    SetSize(r);
    normal_rect_ = r;
  }
  Show();
  // The OR sets the lowest bit, so two show values maximise the window: show_maximised, which must
  // be odd for this to work, and the even value just below it.
  if ((p.show | 1) == show_maximised) Maximize();
}

// Can be called repeatedly with the same value: "x.qkp" becomes "x.qkp *" once, and clearing takes
// off those two characters only if the star is there.
void main_frame::SetModifiedMark(int modified) {
  desktop_state::get().job_modified = modified;
  wxString title = GetTitle();
  const bool marked = title.EndsWith("*");
  if (modified && !marked) title += " *";
  if (!modified && marked) title.RemoveLast(2);
  SetTitle(title);
}

// Builds the title afresh, so a modified mark in the old one is dropped; job_modified is left to
// the callers.
void main_frame::set_caption(const std::string& suffix) {
  SetTitle(wxString::FromUTF8(std::string(app_title) + suffix));
}

// The first call has the document manager create the document and its view; later calls keep them
// and only reset the backup view. Only these later calls switch to the backup view here.
void main_frame::NewJob() {
  desktop_state& state = desktop_state::get();
  state.job_modified = 0;
  if (first_document_) {
    first_document_ = false;
    GetDocumentManager()->CreateNewDocument();
  } else {
    SwitchView(backup_view);
    if (main_view* v = hooks_of(views_[backup_view])) v->new_job();
  }
  // Without this the previous job's device settings would carry over into the new one.
  state.job_devices = state.default_devices;
  set_caption(string_text(text_id::new_backup_job));
}

// An empty path asks the user for a file. The backup view is shown first, so it stays in front
// even when the user cancels or the view refuses the file.
void main_frame::OpenBackupJob(const std::string& given) {
  SwitchView(backup_view);
  std::string path = given;
  if (path.empty()) {
    wxFileDialog ask(this, "Open",
                     wxString::FromUTF8(job_chooser_folder(desktop_state::get().program_folder,
                                                           shared_folder::backup_scripts)),
                     "", wxString::FromUTF8(app_title + string_text(text_id::job_filter)),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (ask.ShowModal() != wxID_OK) return;
    path = ask.GetPath().utf8_string();
  }
  // Made after the chooser has closed, so the busy cursor covers just the loading; it ends when
  // the function returns.
  wxBusyCursor wait;
  main_view* v = hooks_of(views_[backup_view]);
  if (!v || !v->open_job(path)) return;  // refused: the caption and recent files stay
  GetDocumentManager()->AddFileToHistory(wxString::FromUTF8(path));
  // Takes what follows the last slash: "/jobs/a.qkp" gives " - a.qkp". With no slash, npos + 1
  // wraps to 0 and the whole text is used.
  set_caption(" - " + path.substr(path.find_last_of('/') + 1));
}

void main_frame::OpenDroppedFiles(const std::vector<std::string>& files) {
  // One job shows at a time: of several job files the last one dropped stays open.
  std::string job;
  // The extension is compared without regard to case, so "A.QKP" counts as well.
  for (const std::string& file : files)
    if (wxFileName(wxString::FromUTF8(file)).GetExt().IsSameAs("qkp", false)) job = file;
  if (job.empty()) {
    if (!files.empty()) show_message(this, text_id::backup_needs_qkp, wxOK | wxICON_WARNING);
    return;
  }
  desktop_state::get().job_modified = 0;
  OpenBackupJob(job);
}

// The wizard's answer matters only for mode 0 with the backup view in front: true then makes that
// view start a new job.
void main_frame::RunWizard(int mode) {
  if (!parts_.run_wizard) return;
  const bool reset = parts_.run_wizard(this, mode);
  if (mode == 0 && reset && current_ == backup_view) {
    if (main_view* v = hooks_of(views_[backup_view])) v->new_job();
  }
}

void main_frame::global_settings() {
  desktop_state& state = desktop_state::get();
  // Cleared before the sheet opens, since the option pages take this flag as the sign to edit the
  // job's options instead.
  state.editing_job_options = false;
  // The sheet edits a copy: Cancel leaves the program's record, and the registry, as they were.
  OptionsRecord edited = state.default_options;
  if (!parts_.global_settings(this, edited)) return;
  state.default_options = edited;
  SaveDefaultOptions(state.default_options, &state.windows_base, &state.default_devices);
}

// Uses the supplied chooser where there is one, else a plain list of the tape drives the engine
// reported. Either way it ends with a device number, and a negative one stops the import.
void main_frame::import_from_tape() {
  desktop_state& state = desktop_state::get();
  int device = -1;
  if (parts_.choose_import_tape) {
    device = parts_.choose_import_tape(this);
  } else {
    const std::vector<int> drives = tape_drives(state.engine.devices);
    wxArrayString names;
    for (int d : drives) names.Add(wxString::FromUTF8(field_text(state.engine.devices.name[d])));
    if (drives.empty()) {
      show_text(this, "No tape drive is known to the engine.", wxOK | wxICON_INFORMATION);
      return;
    }
    wxSingleChoiceDialog choose(this, "Choose the tape drive to import from:",
                                "Import from tape", names);
    if (choose.ShowModal() != wxID_OK) return;
    // The names were added in the order of drives, so the choice indexes that vector: with drives
    // 2 and 5, the second name gives device 5.
    device = drives[size_t(choose.GetSelection())];
  }
  if (device < 0) return;
  // The answer can be ignored: a failure has already been shown to the user, and nothing was
  // changed here that would need undoing.
  StartEngineJob("import", run_copy_reference(new_job_key()),
                 tape_address(state.engine.devices, device), this);
}

void main_frame::show_about() {
  // The tray's box, with the program's picture.
  about_box box(this, wxString::FromUTF8(app_title),
                wxString::FromUTF8(about_product_text(app_title)),
                wxString::FromUTF8(about_legal_notice), program_picture());
  box.ShowModal();
}

}  // namespace qr::desktop
