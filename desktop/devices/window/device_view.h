#pragma once
// The device view: the engine's devices, one row per entry of the program's copy of the
// device list (so a row's index is the device's index), with Properties (the device's
// property sheet, or Disk Properties for a disk), Refresh, and for a CD/DVD drive Erase and
// Eject from its context menu. Erase and Eject reach the row's own device, and are refused
// while the engine runs a job, which may be writing to that drive.

#include <wx/listctrl.h>
#include <wx/panel.h>

#include <vector>

#include "desktop/app/engine_session.h"
#include "desktop/app/window/main_view.h"
#include "desktop/devices/device_rows.h"
#include "desktop/devices/erase_flow.h"
#include "desktop/options/window/option_session.h"

namespace qr::desktop {
class CShadedButton;
}

namespace qr::desktop::devices {

namespace view_id {
inline constexpr int label = 1131;
inline constexpr int list = 1481;
inline constexpr int properties_button = 1625;
inline constexpr int refresh_button = 1626;
// The context menus' commands, as window ids.
inline constexpr int properties = 32813 & 0x7FFF;
inline constexpr int tape_properties = 32824 & 0x7FFF;
inline constexpr int erase = 32826 & 0x7FFF;
inline constexpr int eject = 32821 & 0x7FFF;
}  // namespace view_id

class device_view : public wxPanel, public main_view {
 public:
  // `engine`: the program's engine connection and its device list; `options`: the option
  // records and device tables the property sheets edit (its device list is set here);
  // `disc`: the desktop's own disc object, for Erase, Eject and the disc's free space.
  device_view(wxWindow* parent, wxWindowID id, engine_session& engine,
              const options::option_session& options, disc_access& disc);

  void view_shown() override { fill(); }

  // Rebuilds the rows from the device list; the number of devices listed.
  int fill();
  // Refresh: the engine lists its devices anew, then the rows are rebuilt.
  void refresh();
  // The commands on row `row` (as the buttons, the menu and a double-click run them).
  void properties(int row);
  void erase(int row);
  void eject(int row);
  // The menu a row's context menu would show (none off a row).
  device_menu menu_at(int row) const;
  // A right-click's first step: the row under the pointer (a point of the screen) becomes the
  // selected row, which the menu's commands act on. The row, or -1 off the rows.
  int select_row_under(const wxPoint& screen_point);

  wxListCtrl* list() const { return list_; }
  const std::vector<device_row>& rows() const { return rows_; }
  CShadedButton* properties_button() const { return properties_; }
  int first_selected() const;

 private:
  void update_properties_button();
  void on_context_menu(wxContextMenuEvent& event);
  // The engine refreshes one device (or all, with -1) in its list.
  void ask_engine(const char* command, int device);
  // Has the service read the row's device anew and shows the list as it is now.
  void reread(int row);
  // The drive number of the row's device, or -1 after telling the user why there is none.
  int drive_of(int row);

  engine_session& engine_;
  options::option_session options_;
  disc_access& disc_;
  std::vector<device_row> rows_;
  wxListCtrl* list_;
  CShadedButton *properties_, *refresh_;
};

// The program's view, over the shell's engine connection and option records.
wxWindow* make_device_view(wxWindow* parent, wxWindowID id);

}  // namespace qr::desktop::devices
