#include "platform/service/install_files.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace qr::service {
namespace {

std::filesystem::path under_root(const std::filesystem::path& relative) {
  return install_root() / relative;
}

bool write_file(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path temporary = path.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  std::filesystem::permissions(temporary, std::filesystem::perms(0644), ec);
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

bool remove_file(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return !ec;
}

}  // namespace

std::filesystem::path install_root() {
  const char* root = std::getenv("QR_INSTALL_ROOT");
  return root && *root ? std::filesystem::path(root) : std::filesystem::path("/");
}

std::filesystem::path unit_file(const service_identity& s) {
  return under_root("etc/systemd/system") / s.unit_name;
}
std::filesystem::path activation_file(const service_identity& s) {
  return under_root("usr/share/dbus-1/system-services") / (s.bus_name + ".service");
}
std::filesystem::path policy_file(const service_identity& s) {
  return under_root("usr/share/dbus-1/system.d") / (s.bus_name + ".conf");
}

std::string unit_text(const service_identity& s) {
  return "[Unit]\n"
         "Description=" + s.description + "\n"
         "After=dbus.service\n"
         "Requires=dbus.service\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "NotifyAccess=main\n"
         "BusName=" + s.bus_name + "\n"
         "Environment=QR_HOME=" + s.program_home + "\n"
         "ExecStart=" + s.program.string() + "\n"
         "KillMode=process\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

std::string activation_text(const service_identity& s, bool as_service) {
  return "[D-BUS Service]\n"
         "Name=" + s.bus_name + "\n"
         "Exec=" + s.program.string() + "\n"
         "User=root\n" +
         (as_service ? "SystemdService=" + s.unit_name + "\n" : std::string());
}

std::string policy_text(const service_identity& s) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <policy user=\"root\">\n"
         "    <allow own=\"" + s.bus_name + "\"/>\n"
         "    <allow send_destination=\"" + s.bus_name + "\"/>\n"
         "  </policy>\n"
         "  <policy group=\"" + s.users_group + "\">\n"
         "    <allow send_destination=\"" + s.bus_name + "\"/>\n"
         "  </policy>\n"
         "  <policy context=\"default\">\n"
         "    <deny own=\"" + s.bus_name + "\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

bool install(const service_identity& s, bool as_service) {
  bool ok = as_service ? write_file(unit_file(s), unit_text(s)) : remove_file(unit_file(s));
  ok = write_file(activation_file(s), activation_text(s, as_service)) && ok;
  return write_file(policy_file(s), policy_text(s)) && ok;
}

bool uninstall(const service_identity& s) {
  bool ok = remove_file(unit_file(s));
  ok = remove_file(activation_file(s)) && ok;
  return remove_file(policy_file(s)) && ok;
}

}  // namespace qr::service
