/*
 * Holds named values as text in a map and converts them only when asked, so a malformed number
 * shows up as the caller's fallback and not as a failed load. Loading empties the map before it
 * opens the file, so old entries never mix with new ones. Both loads share one parser and both
 * saves one formatter.
 */
#include "platform/scsi/key_values.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/scsi/device_folder.h"

namespace qr::scsi {

void key_values::parse(std::istream& in) {
  values_.clear();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t eq = line.find('=');
    // The first '=' splits the line, so "a=b=c" gives the name "a" and the value "b=c". A repeated
    // name keeps its last value.
    if (eq == std::string::npos || eq == 0) continue;
    values_[line.substr(0, eq)] = line.substr(eq + 1);
  }
}

std::string key_values::text() const {
  std::string out;
  for (const auto& [name, value] : values_) out += name + '=' + value + '\n';
  return out;
}

bool key_values::load(const device_folder& folder, const std::string& name) {
  values_.clear();
  const int fd = folder.open_file(name, O_RDONLY);
  if (fd < 0) return errno == ENOENT;
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) bytes.append(buffer, size_t(n));
  ::close(fd);
  // The read loop ends with n at 0 for end of file or below 0 for a real error; interrupted reads
  // were retried.
  if (n < 0) return false;
  std::istringstream in(bytes);
  parse(in);
  return true;
}

bool key_values::save(const device_folder& folder, const std::string& name) const {
  return folder.replace_file(name, text());
}

bool key_values::load(const std::string& path) {
  values_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno == ENOENT;
  parse(in);
  return true;
}

bool key_values::save(const std::string& path) const {
  // Written beside the target so that the rename replaces it in one step; the inner scope closes
  // the stream first.
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text();
    out.flush();
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string key_values::text(const std::string& name, const std::string& fallback) const {
  const auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second;
}

int64_t key_values::number(const std::string& name, int64_t fallback) const {
  const auto it = values_.find(name);
  if (it == values_.end() || it->second.empty()) return fallback;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(it->second.c_str(), &end, 0);
  // Leftover characters or overflow give the fallback: "0x1F" is 31, but "12k" is refused. errno
  // is cleared beforehand because strtoll leaves it alone on success.
  if (errno != 0 || *end != 0) return fallback;
  return v;
}

void key_values::set_bytes(const std::string& name, std::span<const uint8_t> bytes) {
  std::string text;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    text += two;
  }
  values_[name] = text;
}

bool key_values::bytes(const std::string& name, std::span<uint8_t> out) const {
  const std::string hex = text(name);
  if (hex.size() != 2 * out.size()) return false;
  // Decoded into a separate buffer, so a bad digit halfway through leaves the caller's bytes
  // untouched.
  std::vector<uint8_t> parsed(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned v = 0;
    // Both digits are tested first because sscanf alone would accept a leading blank or sign.
    if (!std::isxdigit(uint8_t(hex[2 * i])) || !std::isxdigit(uint8_t(hex[2 * i + 1])) ||
        std::sscanf(hex.c_str() + 2 * i, "%2x", &v) != 1)
      return false;
    parsed[i] = uint8_t(v);
  }
  std::copy(parsed.begin(), parsed.end(), out.begin());
  return true;
}

}  // namespace qr::scsi
