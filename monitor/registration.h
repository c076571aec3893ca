#pragma once
// RegServer and UnregServer: the program's application keys under the registry layer's
// classes root ("AppID\{id}" with the default value "QrMonitor", and "AppID\QrMonitor.EXE"
// naming the id; "AppID" itself stays), and the user's XDG autostart entry, so the tray
// starts with the user's desktop session.

#include <string>

namespace qr::monitor {

inline constexpr char16_t application_id[] = u"{5C0E2F7A-93B4-4E61-A8D2-7F1B3C6E09D4}";

// $XDG_CONFIG_HOME/autostart/qrmonitor.desktop, or the same under $HOME/.config.
std::string autostart_path();
// The entry that starts `program` (an absolute path) with "/Quiet".
std::string autostart_entry(const std::string& program);

// True when every key and the entry were written (removed).
bool register_monitor(const std::string& program);
bool unregister_monitor();

}  // namespace qr::monitor
