#include "foundation/os_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace qr {
namespace {

// The value of an os-release line's right-hand side, unquoted and unescaped.
std::string unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
      if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
      out.push_back(value[i]);
    }
    return out;
  }
  return std::string(value);
}

std::string read_text(const char* path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string os_release_name(std::string_view text) {
  std::string pretty, name;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = unquote(line.substr(12));
    if (line.rfind("NAME=", 0) == 0) name = unquote(line.substr(5));
  }
  return pretty.empty() ? name : pretty;
}

host_facts read_host_facts() {
  host_facts facts;
  std::string release = read_text("/etc/os-release");
  if (release.empty()) release = read_text("/usr/lib/os-release");
  facts.pretty_name = os_release_name(release);
  if (facts.pretty_name.empty()) facts.pretty_name = "Linux";
  struct utsname u {};
  if (::uname(&u) == 0) {
    facts.machine = u.machine;
    facts.kernel = std::string(u.sysname) + " " + u.release;
  }
  const long n = ::sysconf(_SC_NPROCESSORS_CONF);
  facts.processors = n > 0 ? int(n) : 1;
  return facts;
}

unistr host_product_text(const host_facts& facts) {
  std::string text(1, '[');
  text.append(facts.pretty_name).append("] [");
  if (facts.processors > 1) text.append(1, '(').append(std::to_string(facts.processors)).append(1, ')');
  text.append(facts.machine).append(1, ']');
  return unistr(text.c_str());
}

unistr system_name_for(bool nt, int major, int minor, int build, int service_pack_9x) {
  if (nt) {
    if (major == 5 && minor == 0) return "Windows 2000";
    if (major == 5 && minor == 1) return "Windows XP";
    return "Windows NT";
  }
  if (major != 4 || minor > 10) return "Windows 9x";
  if (minor == 10) return "Windows 98";
  if (build == 950) {
    if (service_pack_9x == 0) return "Windows 95 (Standard)";
    if (service_pack_9x == 1) return "Windows 95 A (Standard+SP1)";
    return "Windows";
  }
  return build == 1111 ? "Windows 95 B (OSR2)" : "Windows 95";
}

const os_info& get_os_info() {
  thread_local os_info info;
  info = os_info{};
  info.vendor = "Microsoft";
  info.major = 5;
  info.minor = 1;
  info.build = 2600;
  info.winnt = true;
  const host_facts facts = read_host_facts();
  info.product_text = host_product_text(facts);
  info.service_pack = unistr(facts.kernel.substr(0, 127).c_str());
  info.system_name = system_name_for(true, info.major, info.minor, info.build, 0);
  return info;
}

bool is_winnt() {
  static const bool nt = get_os_info().winnt;
  return nt;
}

}  // namespace qr
