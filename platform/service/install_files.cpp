/*
 * Composes, writes and removes the three text files through which systemd and D-Bus start a
 * program as a service. Each path hangs below the install root, which is read from the environment
 * at each call, so installing and uninstalling must see the same QR_INSTALL_ROOT. Each text is one
 * template filled in from the service_identity. A failure on one file does not stop the work on
 * the others; the caller gets a single false.
 */
#include "platform/service/install_files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/service/install_templates.h"

namespace qr::service {
namespace {

// `relative` must not begin with a slash: the path operator drops its left side when the right
// side is absolute, and the install root would be lost.
std::filesystem::path under_root(const std::filesystem::path& relative) {
  return install_root() / relative;
}

bool write_file(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path temporary = path.string() + ".new";
  {
    // The block closes the stream before the rename below, which puts the finished text in place
    // in one step: a reader finds the old file or the whole new one.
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
  // A missing file sets no error here, only a false return, so `ec` alone decides.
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

std::string fill_template(const std::string& text, const service_identity& s, bool as_service) {
  const std::pair<std::string, std::string> values[] = {
      {"@UNIT_NAME@", s.unit_name},
      {"@BUS_NAME@", s.bus_name},
      {"@DESCRIPTION@", s.description},
      {"@PROGRAM@", s.program.string()},
      {"@PROGRAM_HOME@", s.program_home},
      {"@USERS_GROUP@", s.users_group},
      {"@PROMPT_INTERFACE@", s.prompt_interface},
      {"@START_WAIT@", std::to_string(s.start_wait.count())},
      {"@SYSTEMD_SERVICE@", as_service ? "SystemdService=" + s.unit_name : std::string()}};
  std::string out;
  // Inserted values are not searched again. An '@' that begins no known name is copied as it is:
  // in "a@b@UNIT_NAME@" the first one, at 1, is kept and the search resumes at 2; the one at 3 is
  // replaced.
  for (size_t at = 0; at < text.size();) {
    const size_t open = text.find('@', at);
    if (open == std::string::npos) {
      out.append(text, at);
      break;
    }
    out.append(text, at, open - at);
    const auto value = std::find_if(std::begin(values), std::end(values), [&](const auto& v) {
      return text.compare(open, v.first.size(), v.first) == 0;
    });
    if (value == std::end(values)) {
      out += '@';
      at = open + 1;
    } else {
      out += value->second;
      at = open + value->first.size();
    }
  }
  return out;
}

std::string unit_text(const service_identity& s) {
  return fill_template(templates::unit, s, true);
}

std::string activation_text(const service_identity& s, bool as_service) {
  return fill_template(templates::activation, s, as_service);
}

std::string policy_text(const service_identity& s) {
  return fill_template(templates::policy, s, true);
}

bool install(const service_identity& s, bool as_service) {
  bool ok = as_service ? write_file(unit_file(s), unit_text(s)) : remove_file(unit_file(s));
  // The call stands left of && so that it runs even when the step before it failed.
  ok = write_file(activation_file(s), activation_text(s, as_service)) && ok;
  return write_file(policy_file(s), policy_text(s)) && ok;
}

bool uninstall(const service_identity& s) {
  bool ok = remove_file(unit_file(s));
  ok = remove_file(activation_file(s)) && ok;
  return remove_file(policy_file(s)) && ok;
}

}  // namespace qr::service
