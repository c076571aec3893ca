#include "devices/connection_table.h"

#include <cstdio>

namespace qr {
namespace {

std::string field(const std::string& text, size_t size, bool any_when_empty) {
  std::string cut = text.substr(0, size - 1);
  return cut.empty() && any_when_empty ? "*" : cut;
}

}  // namespace

connect_name split_connect_name(const std::string& name) {
  const size_t first = name.find('.');
  const size_t second = first == std::string::npos ? first : name.find('.', first + 1);
  connect_name parts;
  parts.channel = field(name.substr(0, first), channel_name_size, false);
  if (first != std::string::npos) {
    parts.own = name.substr(first + 1, second == std::string::npos ? second : second - first - 1);
  }
  if (second != std::string::npos) parts.peer = name.substr(second + 1);
  parts.own = field(parts.own, side_name_size, true);
  parts.peer = field(parts.peer, side_name_size, true);
  return parts;
}

std::string channel_buffer_prefix(const std::string& channel, int slot, char letter) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".C%02d%c", slot, letter);
  return channel + suffix;
}

}  // namespace qr
