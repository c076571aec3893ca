/*
 * Lists the engine's devices and runs the commands on them: properties, refresh, erase and eject.
 * The engine's device table is the shared state: requests are written into it, the engine's client
 * is called with it, and fill() rebuilds the rows from it. A row number doubles as the index into
 * that table, so commands check it against the device count or go through drive_of(). Buttons,
 * shortcuts and menus lead to the same few methods, most working on the first selected row.
 */
#include "desktop/devices/window/device_view.h"

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/app/size_text.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/backup/backup_devices.h"
#include "desktop/controls/command_buttons.h"
#include "desktop/controls/item_art.h"
#include "desktop/controls/list_column_fit.h"
#include "desktop/controls/list_row_at.h"
#include "desktop/controls/list_view_layout.h"
#include "desktop/devices/device_texts.h"
#include "desktop/devices/service_disc.h"
#include "desktop/devices/window/device_message.h"
#include "desktop/devices/window/device_properties_sheet.h"
#include "desktop/devices/window/erase_disc_dialog.h"
#include "desktop/options/window/disk_properties_dialog.h"

namespace qr::desktop::devices {
namespace {

// The values are column positions and must keep the order of the columns array in the constructor,
// as the cells are set by these numbers.
enum column : int { col_device, col_type, col_size, col_free, col_file_system };

// The order of the pictures matters: a row names its picture by position in this list.
wxImageList* make_images() {
  const wxSize size(32, 32);
  auto* images = new wxImageList(32, 32, true, 7);
  for (const wxBitmapBundle& picture : item_bitmaps(device_images(), size))
    images->Add(picture.GetBitmap(size));
  return images;
}

}  // namespace

device_view::device_view(wxWindow* parent, wxWindowID id, engine_session& engine,
                         const options::option_session& options, disc_access& disc)
    : wxPanel(parent, id), engine_(engine), options_(options), disc_(disc) {
  // The view keeps its own copy of the options and points it at the engine's table, so a property
  // sheet opened from here reads the same devices as the rows.
  options_.devices = &engine_.devices;
  auto* label = new wxStaticText(this, view_id::label, text::available_devices);
  list_ = new wxListCtrl(this, view_id::list, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
  // AssignImageList passes ownership to the list control, which deletes the images; SetImageList
  // would leave that to this class.
  list_->AssignImageList(make_images(), wxIMAGE_LIST_SMALL);
  list_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  list_->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  const struct {
    const char* text;
    int width;
  } columns[] = {{text::column_device, 200},
                 {text::column_type, 100},
                 {text::column_size, 70},
                 {text::column_free, 70},
                 {text::column_file_system, 70}};
  for (int i = 0; i < int(std::size(columns)); ++i)
    list_->InsertColumn(i, columns[i].text, wxLIST_FORMAT_LEFT, FromDIP(columns[i].width));
  properties_ = make_command_button(this, view_id::properties_button, "Properties...",
                                    wxART_EXECUTABLE_FILE, text::properties_tip,
                                    view_button_size(this));
  refresh_ = make_command_button(this, view_id::refresh_button, "Refresh", wxART_REDO,
                                 text::refresh_tip, view_button_size(this));
  SetSizer(list_view_layout(this, label, list_, command_button_row({properties_, refresh_})));

  properties_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { properties(first_selected()); });
  refresh_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { refresh(); });
  // The buttons' mnemonics, taken only while the button is enabled.
  wxAcceleratorEntry keys[] = {{wxACCEL_ALT, 'P', view_id::properties_button},
                               {wxACCEL_ALT, 'R', view_id::refresh_button}};
  SetAcceleratorTable(wxAcceleratorTable(int(std::size(keys)), keys));
  // A shortcut arrives as a menu event with the button's id, not as a button event, so it needs a
  // handler of its own. The checks stop Alt+P while the button is hidden or disabled.
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        if (properties_->IsShown() && properties_->IsEnabled()) properties(first_selected());
      },
      view_id::properties_button);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { refresh(); }, view_id::refresh_button);
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    // Skipping lets the control's other handlers see the event too.
    e.Skip();
    update_properties_button();
  });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) {
    e.Skip();
    update_properties_button();
  });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { properties(int(e.GetIndex())); });
  list_->Bind(wxEVT_CONTEXT_MENU, &device_view::on_context_menu, this);
  // The two ids belong to the menus for tapes and for other devices, but both open the same
  // properties.
  for (int command : {view_id::properties, view_id::tape_properties})
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { properties(first_selected()); }, command);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { erase(first_selected()); }, view_id::erase);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { eject(first_selected()); }, view_id::eject);
  fill();
}

// Rebuilds the list from the table without asking the engine. Deleting the items loses the
// selection, so Properties starts disabled, and with no devices it is hidden. The count returned
// is that of the devices, which can differ from the rows, since a row may just say that there are
// none.
int device_view::fill() {
  list_->DeleteAllItems();
  rows_ = device_rows(engine_.devices);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const device_row& row = rows_[i];
    const long item = list_->InsertItem(long(i), wxString::FromUTF8(row.text), row.image);
    // The item's data decides later whether Properties may be enabled: 0 keeps it disabled.
    list_->SetItemData(item, row.item_value);
    list_->SetItem(item, col_type, wxString::FromUTF8(row.type));
    list_->SetItem(item, col_size, wxString::FromUTF8(row.size));
    list_->SetItem(item, col_free, wxString::FromUTF8(row.free));
    list_->SetItem(item, col_file_system, wxString::FromUTF8(row.file_system));
  }
  fit_list_columns(*list_);
  const int count = device_count(engine_.devices);
  properties_->Disable();
  properties_->Show(count > 0);
  // Showing or hiding the button does not move its neighbours by itself; the sizer has to run
  // again.
  Layout();
  return count;
}

// The request travels inside the device table, so it must be put there before GetDevices() is
// called with that same table. The rows on screen stay as they were until fill() runs.
void device_view::ask_engine(const char* command, int device) {
  put_device_request(engine_.devices, command, device);
  engine_.client().GetDevices(engine_.devices);
}

void device_view::refresh() {
  ask_engine(refresh_all_devices, -1);
  fill();
}

// Gives -1 when nothing is selected, which the commands take as a reason to do nothing.
int device_view::first_selected() const {
  return int(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

// Enabled for exactly one selected row that stands for a device. The row >= 0 test has to come
// first, because rows_ is indexed with the same number.
void device_view::update_properties_button() {
  const int row = first_selected();
  const bool one =
      row >= 0 && list_->GetSelectedItemCount() == 1 && rows_[size_t(row)].text != text::no_devices;
  properties_->Enable(one && list_->GetItemData(row) != 0);
}

// Asks for the one device, then sends the closing request, and only then redraws. The selection is
// lost in fill(), so a caller that needs it must set it again.
void device_view::reread(int row) {
  ask_engine(refresh_one_device, row);
  ask_engine(device_request_done, -1);
  fill();
}

void device_view::properties(int row) {
  if (row < 0 || row >= device_count(engine_.devices)) return;
  reread(row);
  // Checked a second time because the list may have become shorter: with row 2 of three devices, a
  // reread that leaves two makes row 2 invalid.
  if (row >= device_count(engine_.devices)) return;
  const int type = engine_.devices.devtype[row];
  if (is_disk_kind(type)) {
    // The dialog edits the default device table; without one, a disk's properties do not open.
    if (options_.default_devices) {
      options::disk_properties_dialog dialog(this, *options_.default_devices, row);
      dialog.ShowModal();
    }
    return;
  }
  // A type without information pages would give a sheet with no tabs, so none is opened.
  if (info_pages(type).empty()) return;
  device_properties_sheet sheet(this, options_, row);
  sheet.ShowModal();
}

device_menu device_view::menu_at(int row) const {
  if (row < 0 || row >= device_count(engine_.devices)) return device_menu::none;
  return menu_of(engine_.devices.devtype[row]);
}

int device_view::select_row_under(const wxPoint& screen_point) {
  return int(select_list_row_at(*list_, screen_point));
}

void device_view::on_context_menu(wxContextMenuEvent& event) {
  // A menu asked for from the keyboard has no point and finds no row.
  if (event.GetPosition() == wxDefaultPosition) return;
  // The menu's commands act on the first selected row, not on this number, so the row under the
  // pointer has to be the selected one before the menu opens.
  const int row = select_row_under(event.GetPosition());
  wxMenu menu;
  switch (menu_at(row)) {
    case device_menu::none:
      return;
    case device_menu::properties:
      menu.Append(engine_.devices.devtype[row] == device_tape ? view_id::tape_properties
                                                              : view_id::properties,
                  "&Properties...");
      break;
    case device_menu::disc_tools: {
      menu.Append(view_id::properties, "&Properties...");
      // The submenu is created with new because AppendSubMenu() hands it to the outer menu, which
      // deletes it.
      auto* tools = new wxMenu;
      tools->Append(view_id::erase, "&Erase media...");
      tools->Append(view_id::eject, "&Eject");
      menu.AppendSubMenu(tools, "&Tools");
      break;
    }
  }
  // The event gives screen coordinates and PopupMenu() wants those of this window. The call
  // returns after the menu closes, so the menu can live on the stack.
  PopupMenu(&menu, ScreenToClient(event.GetPosition()));
}

// Turns a row into a drive number and tells the user why when it is refused. A running job has its
// own text; other refusals share one. Erase and eject stop on a negative number without a further
// message.
int device_view::drive_of(int row) {
  const drive_target target = drive_of_row(engine_.devices, row, engine_.IsJobInProgress() != 0);
  if (target.refusal == drive_refusal::job_running)
    tell(this, text::job_uses_drives);
  else if (target.refusal != drive_refusal::none)
    tell(this, text::no_disc_information);
  return target.drive;
}

void device_view::erase(int row) {
  if (row < 0) return;
  const int drive = drive_of(row);
  if (drive < 0) return;
  erase_disc_dialog dialog(this, drive, disc_, list_->GetItemText(row).utf8_string());
  if (dialog.ShowModal() != wxID_OK) return;
  // After an erase the free space is the whole disc, so one text fills both the size and the free
  // column. The row is changed in place instead of being reread, which keeps the selection.
  const wxString space = wxString::FromUTF8(FormatSizeText(disc_.GetDiscFreeSpace()));
  list_->SetItemText(row, wxString::FromUTF8(field_text(engine_.devices.name[row])));
  list_->SetItem(row, col_size, space);
  list_->SetItem(row, col_free, space);
  fit_list_columns(*list_);
}

void device_view::eject(int row) {
  if (row < 0) return;
  const int drive = drive_of(row);
  if (drive < 0) return;
  // Eject() is tried only after the drive has opened; if either step fails, the message carries
  // the reason held by disc_.
  if (!disc_.OpenDrive(drive) || !disc_.Eject()) {
    tell(this, with_refusal(text::cannot_open_drive, disc_.refusal()));
    return;
  }
  // The disc has gone with the tray: the row no longer shows its kind and size.
  reread(row);
  // reread() has rebuilt the list and dropped the selection, so the row is selected and focused
  // again. The second argument is the mask of the states to change.
  list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// Joins the view to the program's shared state. The options can be a local, as the view copies
// them and sets their device list itself. The disc access is static because the view keeps a
// reference to it, so it must outlive the view; it is built on the first call and shared by later
// ones.
wxWindow* make_device_view(wxWindow* parent, wxWindowID id) {
  desktop_state& state = desktop_state::get();
  options::option_session options;
  options.default_options = &state.default_options;
  options.job_options = &state.job_options;
  options.default_devices = &state.default_devices;
  options.job_devices = &state.job_devices;
  options.default_lists = &state.filters;
  static service_disc_access disc(state.engine.client());
  return new device_view(parent, id, state.engine, options, disc);
}

}  // namespace qr::desktop::devices
