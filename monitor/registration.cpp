#include "monitor/registration.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/os/whole_write.h"
#include "platform/registry/reg_key.h"

namespace qr::monitor {
namespace {

constexpr char16_t app_id_root[] = u"AppID";
constexpr char16_t exe_key[] = u"QrMonitor.EXE";

// A desktop entry's Exec argument: quoted, with the characters the entry format reserves
// escaped, so a program folder with blanks, quotes or '%' starts the right file.
std::string exec_argument(const std::string& program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\\') {
      quoted += "\\\\\\\\";  // escaped once for the quoting, once for the entry's string
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// Replaces `path` with `content` through a temporary file and a rename; never writes through
// a symbolic link at the temporary name.
bool write_file(const std::filesystem::path& path, const std::string& content) {
  std::error_code e;
  std::filesystem::create_directories(path.parent_path(), e);
  const std::string temp = path.string() + ".tmp";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = os::write_whole(fd, content);
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string autostart_path() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/autostart/qrmonitor.desktop";
}

std::string autostart_entry(const std::string& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quorkeeper Service\n"
         "Comment=Starts and stops the backup service and answers its prompts\n"
         "Exec=" + exec_argument(program) + " /Quiet\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool register_monitor(const std::string& program) {
  reg::key id_key, exe;
  const std::u16string id_path = std::u16string(app_id_root) + u"\\" + application_id;
  const std::u16string exe_path = std::u16string(app_id_root) + u"\\" + exe_key;
  bool ok = reg::key::create(reg::hive::classes_root, id_path, id_key) == reg::ok &&
            id_key.set_value(u"", reg::value::text(u"QrMonitor")) == reg::ok;
  ok = reg::key::create(reg::hive::classes_root, exe_path, exe) == reg::ok &&
       exe.set_value(u"AppID", reg::value::text(application_id)) == reg::ok && ok;
  return write_file(autostart_path(), autostart_entry(program)) && ok;
}

bool unregister_monitor() {
  bool ok = true;
  reg::key root;
  if (reg::key::open(reg::hive::classes_root, app_id_root, root) == reg::ok) {
    for (std::u16string_view sub : {std::u16string_view(exe_key),
                                    std::u16string_view(application_id)}) {
      const reg::result r = root.delete_tree(sub);
      ok = ok && (r == reg::ok || r == reg::file_not_found);
    }
  }
  std::error_code e;
  std::filesystem::remove(autostart_path(), e);
  return ok && !e;
}

}  // namespace qr::monitor
