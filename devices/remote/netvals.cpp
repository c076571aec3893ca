/*
 * Reads an ini file into a map from section and key to value, then lays the values it finds over
 * the defaults of a netvals. The text is read with a size bound, parsed line by line, and looked
 * up once per setting. A file that can't be opened yields empty text, so an empty map, and every
 * default stands.
 */
#include "devices/remote/netvals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>

#include "platform/fs/guarded_open.h"

namespace qr::dev::rscsi {
namespace {

constexpr size_t line_limit = 2048;
constexpr size_t address_limit = 15;

std::string trim(const std::string& text, const char* set) {
  const size_t first = text.find_first_not_of(set);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

std::string program_folder() {
  char path[4096] = {};
  // readlink adds no NUL, so the length comes from its result.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string exe(path, size_t(n));
  // "/opt/a/prog" gives "/opt/a"; a program directly in the root gives "", which still makes a
  // valid path once "/" and the name are added.
  return exe.substr(0, exe.rfind('/'));
}

using ini_values = std::map<std::pair<std::string, std::string>, std::string>;

// The file's text, read through one open that follows no link and never blocks (the settings
// are read by root's programs): "" for anything but a regular file. A settings file is a few
// lines; no more than `text_limit` bytes of it are read.
constexpr size_t text_limit = 64 * 1024;
std::string settings_text(const std::string& path) {
  fs::guard_result why;
  const int fd = fs::guarded_open(path, O_RDONLY, fs::entry_rule{fs::entry_kind::file}, why);
  if (fd < 0) return {};
  std::string text(text_limit, '\0');
  size_t got = 0;
  for (ssize_t n; got < text.size() && (n = ::read(fd, text.data() + got, text.size() - got)) > 0;)
    got += size_t(n);
  ::close(fd);
  // Cuts off the unread tail of the buffer; after a read error, what came before it is kept.
  text.resize(got);
  return text;
}

ini_values read_ini(const std::string& path) {
  ini_values values;
  std::istringstream in(settings_text(path));
  std::string section;
  for (std::string line; std::getline(in, line);) {
    // The cut comes before the trim, so a longer line loses its end. Trimming "\r" lets files with
    // CRLF line ends read the same.
    line = trim(line.substr(0, line_limit), " \t\r\n");
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = trim(line, "[]");
      continue;
    }
    const size_t equals = line.find('=');
    // Entries before the first section header belong nowhere and are skipped, as are lines without
    // '='.
    if (section.empty() || equals == std::string::npos) continue;
    // "udp port = 1234" splits at its first '=' into "udp port" and "1234". An entry with nothing
    // after the '=' is not stored, so its default stands.
    const std::string key = trim(line.substr(0, equals), " \t=");
    const std::string value = trim(line.substr(equals + 1), " \t=");
    // The first entry of a key wins.
    if (!key.empty() && !value.empty()) values.emplace(std::make_pair(section, key), value);
  }
  return values;
}

void take_text(const ini_values& v, const char* section, const char* key, std::string& out) {
  const auto it = v.find({section, key});
  if (it != v.end()) out = it->second.substr(0, address_limit);
}

// Leaves out untouched when the key is missing. atoi stops at the first character that is no
// digit, so "2 s" gives 2, and text without a leading number gives 0 rather than the default.
template <typename T>
void take_number(const ini_values& v, const char* section, const char* key, T& out) {
  const auto it = v.find({section, key});
  if (it != v.end()) out = T(std::atoi(it->second.c_str()));
}

}  // namespace

netvals load_netvals(const std::string& name) {
  const std::string path =
      name.find_first_of(":/") != std::string::npos ? name : program_folder() + "/" + name;
  const ini_values v = read_ini(path);
  netvals out;
  take_text(v, "server", "address", out.server_group);
  take_number(v, "server", "udp port", out.server_port);
  take_text(v, "client", "address", out.client_group);
  take_number(v, "client", "udp port", out.client_port);
  take_number(v, "client", "polls", out.polls);
  take_number(v, "client", "wait seconds", out.wait_seconds);
  return out;
}

}  // namespace qr::dev::rscsi
