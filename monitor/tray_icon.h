#pragma once
// The tray icon and its menu. The menu's items are enabled from the connection's state
// (tray_menu.h) each time it opens.

#include <functional>
#include <memory>

#include <wx/taskbar.h>

namespace qr::monitor {

class engine_connection;

class tray_icon : public wxTaskBarIcon {
 public:
  using on_command = std::function<void(int)>;

  tray_icon(engine_connection& engine, on_command command);
  bool show();
  // The menu as it opens now: every item, enabled by the connection's state.
  wxMenu* build_menu();

 protected:
  wxMenu* CreatePopupMenu() override;

 private:
  engine_connection& engine_;
  on_command command_;
};

}  // namespace qr::monitor
