#include "monitor/tray_icon.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/icon.h>
#include <wx/menu.h>

#include "monitor/engine_connection.h"
#include "monitor/monitor_texts.h"
#include "monitor/tray_menu.h"
#include "platform/security/groups.h"

namespace qr::monitor {
namespace {

// A 16 x 16 tape reel: drawn here, so the program carries no image file.
wxIcon reel_icon() {
  wxBitmap bitmap(16, 16);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(wxBrush(wxColour(0, 90, 160)));
  dc.DrawCircle(8, 8, 7);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawCircle(8, 8, 2);
  dc.SelectObject(wxNullBitmap);
  wxIcon icon;
  icon.CopyFromBitmap(bitmap);
  return icon;
}

}  // namespace

tray_icon::tray_icon(engine_connection& engine, on_command command)
    : engine_(engine), command_(std::move(command)) {
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { command_(e.GetId() + menu_id_offset); });
  Bind(wxEVT_TASKBAR_LEFT_DCLICK,
       [this](wxTaskBarIconEvent&) { command_(command_icon_double_click); });
}

bool tray_icon::show() {
  // The tip is the application title, as the shell once cut it: 63 characters at most.
  return SetIcon(reel_icon(), wxString::FromUTF8(app_title).Left(63));
}

wxMenu* tray_icon::CreatePopupMenu() { return build_menu(); }

wxMenu* tray_icon::build_menu() {
  const bool up = engine_.service_up() && engine_.connected();
  // The service's own rule for who may stop it, read as the menu opens.
  const bool administrator = sec::is_administrator(sec::current_identity());
  const tray_menu_state state =
      menu_state(up, up, up && engine_.job_in_progress(), administrator);
  auto* menu = new wxMenu();
  menu->Append(menu_id(command_start_service), "&Start Service");
  menu->Append(menu_id(command_stop_service), stop_service_label(administrator));
  menu->AppendSeparator();
  menu->Append(menu_id(command_display_progress), "&Display Progress");
  menu->Append(menu_id(command_run_desktop), "&Run Quorkeeper");
  menu->AppendSeparator();
  menu->Append(menu_id(command_about), "&About...");
  menu->AppendSeparator();
  menu->Append(menu_id(command_exit), "E&xit");
  menu->Enable(menu_id(command_start_service), state.start_service);
  menu->Enable(menu_id(command_stop_service), state.stop_service);
  menu->Enable(menu_id(command_display_progress), state.display_progress);
  menu->Enable(menu_id(command_run_desktop), state.run_desktop);
  return menu;
}

}  // namespace qr::monitor
