/*
 * Writes the index lines for machines, drives and folders, and splits element lines back into
 * their values. Writer and reader share no list of attribute names: the reader goes by the opening
 * text and by each value's position, so a change of order in a writer must be matched in
 * read_index_line.
 */
#include "engine/scan/index_lines.h"

#include <cstdlib>
#include <vector>

#include "engine/bundle/index_escape.h"
#include "engine/item/item_text.h"
#include "engine/item/item_texts.h"

namespace qr::engine {
namespace {

using bundle::index_escape;

struct kind_token {
  const char* text;
  index_kind kind;
};
constexpr kind_token kind_tokens[] = {
    {"<file name=", index_kind::file},          {"<folder name=", index_kind::folder},
    {"<harddrive name=", index_kind::drive},    {"<plugin name=", index_kind::plugin_root},
    {"<object name=", index_kind::plugin_object},
};

}  // namespace

std::string machine_line(const std::string& computer, const std::string& user) {
  return format_text("<node icon=\"machine\" name=\"%s\" user=\"%s\">", index_escape(computer).c_str(),
                     index_escape(user).c_str());
}

std::string drive_line(const std::string& name, const std::string& path, int fattr,
                       uint32_t doffset, int seq, int nonselect) {
  // Value positions, counted from 0: name 0, path 1, fsize 2, ftime 3, fattr 4, doffset 5, icon 6,
  // seq 7, nonselect 8, filetype 9. The cast gives %lu the exact type it needs.
  return format_text(
      "<harddrive name=\"%s\" path=\"%s\" fsize=\"0\" ftime=\"0\" fattr=\"%d\" doffset=\"%lu\" "
      "icon=\"%d\" seq=\"%d\" nonselect=\"%d\" filetype=\"0\">",
      index_escape(name).c_str(), index_escape(path).c_str(), fattr,
      static_cast<unsigned long>(doffset), icon_drive, seq, nonselect);
}

std::string folder_line(const std::string& name, const std::string& path, const std::string& ftime,
                        int fattr, uint32_t doffset, int seq, int nonselect) {
  return format_text(
      "<folder name=\"%s\" path=\"%s\" fsize=\"0\" ftime=\"%s\" fattr=\"%d\" doffset=\"%lu\" "
      "icon=\"%d\" seq=\"%d\" nonselect=\"%d\" filetype=\"0\">",
      index_escape(name).c_str(), index_escape(path).c_str(), ftime.c_str(), fattr,
      static_cast<unsigned long>(doffset), icon_folder, seq, nonselect);
}

bool read_index_line(const std::string& line, index_entry& out) {
  out = index_entry{};
  for (const kind_token& k : kind_tokens) {
    // The opening quote is part of the match, so the first quote found below is the one that
    // starts the name.
    const std::string head = std::string(k.text) + '"';
    if (line.compare(0, head.size(), head) == 0) out.kind = k.kind;
  }
  if (out.kind == index_kind::none) return false;
  // The values are every second piece between double quotes, starting after the kind.
  std::vector<std::string> values;
  size_t at = line.find('"');
  while (at != std::string::npos) {
    // In `name="a" path=""` the pairs give "a" and then an empty value, which keeps its position.
    // A value without its closing quote is dropped.
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos) break;
    // Unescaped only after the split, so a character this brings back cannot end a value early.
    values.push_back(bundle::index_unescape(line.substr(at + 1, end - at - 1)));
    at = line.find('"', end + 1);
  }
  // Past the name and path every value this system writes is a decimal number (an icon's may
  // be negative); a plug-in writes its own.
  const auto decimal = [](const std::string& value) {
    // "-1" and "20" pass; "", "-" and "1-2" do not.
    const size_t digits = value.starts_with('-') ? 1 : 0;
    return value.size() > digits && value.find_first_not_of("0123456789", digits) == std::string::npos;
  };
  // Must run before the resize, whose empty padding would count as damage.
  if (out.kind != index_kind::plugin_root && out.kind != index_kind::plugin_object)
    for (size_t i = 2; i < values.size() && i < 10; ++i)
      if (!decimal(values[i])) out.numbers_damaged = true;
  // Pads a short line so that positions 0 to 9 can be read, an empty one giving 0, and drops any
  // further values.
  values.resize(10);
  auto number = [&](size_t i) { return std::strtoll(values[i].c_str(), nullptr, 10); };
  out.name = values[0];
  out.path = values[1];
  out.fsize = number(2);
  out.ftime = static_cast<uint32_t>(std::strtoul(values[3].c_str(), nullptr, 10));
  out.fattr = static_cast<int>(number(4));
  out.doffset = static_cast<uint32_t>(std::strtoul(values[5].c_str(), nullptr, 10));
  out.icon = static_cast<int>(number(6));
  out.seq = static_cast<int>(number(7));
  out.nonselect = static_cast<int>(number(8));
  out.filetype = static_cast<int>(number(9));
  if (out.kind == index_kind::plugin_root) {
    const size_t slashes = out.name.find("//");
    if (slashes != std::string::npos) out.name = out.name.substr(slashes + 2);
  }
  return true;
}

}  // namespace qr::engine
