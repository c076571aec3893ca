#include "platform/registry/hive_format.h"

#include <cstdio>
#include <vector>

namespace qr::reg {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

bool needs_escape(char16_t u) {
  return u < 0x20 || u > 0x7E || u == '%' || u == '"' || u == '[' || u == ']';
}

void put_escaped(std::string& out, std::u16string_view text) {
  for (char16_t u : text) {
    if (!needs_escape(u)) {
      out.push_back(char(u));
      continue;
    }
    out.push_back('%');
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex_digits[(u >> shift) & 0xF]);
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads escaped text up to `stop` (exclusive) or the end; false on a broken escape.
bool take_escaped(std::string_view& in, char stop, std::u16string& out) {
  out.clear();
  while (!in.empty() && in.front() != stop) {
    const char c = in.front();
    if (c != '%') {
      if (needs_escape(char16_t(static_cast<unsigned char>(c)))) return false;
      out.push_back(char16_t(c));
      in.remove_prefix(1);
      continue;
    }
    if (in.size() < 5) return false;
    unsigned unit = 0;
    for (size_t i = 1; i <= 4; ++i) {
      const int d = hex_value(in[i]);
      if (d < 0) return false;
      unit = unit << 4 | unsigned(d);
    }
    out.push_back(char16_t(unit));
    in.remove_prefix(5);
  }
  return true;
}

bool take(std::string_view& in, std::string_view prefix) {
  if (in.substr(0, prefix.size()) != prefix) return false;
  in.remove_prefix(prefix.size());
  return true;
}

// The text of a string value when it is exactly one NUL-terminated text.
bool plain_text(const value& v, std::u16string& text) {
  if (v.data.size() < 2 || v.data.size() % 2 != 0) return false;
  v.as_text(text);
  return text.size() * 2 + 2 == v.data.size();
}

void put_value(std::string& out, const std::u16string& name, const value& v) {
  out.push_back('"');
  put_escaped(out, name);
  out += "\"=";
  std::u16string text;
  uint32_t number = 0;
  if ((v.type == type_sz || v.type == type_expand_sz) && plain_text(v, text)) {
    out += v.type == type_sz ? "sz:\"" : "expand_sz:\"";
    put_escaped(out, text);
    out.push_back('"');
  } else if (v.as_dword(number)) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x", number);
    out += digits;
  } else {
    out += "hex(" + std::to_string(v.type) + "):";
    for (size_t i = 0; i < v.data.size(); ++i) {
      if (i) out.push_back(',');
      out.push_back(hex_digits[v.data[i] >> 4]);
      out.push_back(hex_digits[v.data[i] & 0xF]);
    }
  }
  out.push_back('\n');
}

void put_key_lines(std::string& out, const key_node& node, const std::u16string& path) {
  out.push_back('[');
  put_escaped(out, path);
  out += "]\n";
  for (size_t i = 0; i < node.value_count(); ++i)
    put_value(out, node.value_at(i).first, node.value_at(i).second);
}

// Every key in tree order, without recursion: `open` holds, for each key on the way down from
// the root, the index of its next subkey and where its path ends.
void put_keys(std::string& out, const key_node& root) {
  struct level {
    const key_node* node;
    size_t next_child;
    size_t path_end;
  };
  std::u16string path;
  put_key_lines(out, root, path);
  std::vector<level> open{{&root, 0, 0}};
  while (!open.empty()) {
    level& at = open.back();
    if (at.next_child == at.node->child_count()) {
      open.pop_back();
      continue;
    }
    const key_node& child = at.node->child_at(at.next_child++);
    path.resize(at.path_end);
    if (!path.empty()) path.push_back(u'\\');
    path += child.name();
    put_key_lines(out, child, path);
    open.push_back({&child, 0, path.size()});
  }
}

bool take_number(std::string_view& in, int base, uint64_t limit, uint64_t& number) {
  number = 0;
  size_t used = 0;
  while (used < in.size()) {
    const int d = hex_value(in[used]);
    if (d < 0 || d >= base) break;
    number = number * uint64_t(base) + uint64_t(d);
    if (number > limit) return false;
    ++used;
  }
  in.remove_prefix(used);
  return used > 0;
}

bool parse_value_line(std::string_view in, key_node& key) {
  std::u16string name;
  if (!take(in, "\"") || !take_escaped(in, '"', name) || !take(in, "\"=")) return false;
  if (name.size() > max_value_name) return false;
  value v;
  std::u16string text;
  uint64_t number = 0;
  uint32_t string_type = type_none;
  if (take(in, "sz:\""))
    string_type = type_sz;
  else if (take(in, "expand_sz:\""))
    string_type = type_expand_sz;
  if (string_type != type_none) {
    if (!take_escaped(in, '"', text) || in != "\"") return false;
    v = value::text(text, string_type);
  } else if (take(in, "dword:")) {
    if (in.size() != 8 || !take_number(in, 16, 0xFFFFFFFFu, number) || !in.empty()) return false;
    v = value::dword(uint32_t(number));
  } else if (take(in, "hex(")) {
    if (!take_number(in, 10, 0xFFFFFFFFu, number) || !take(in, "):")) return false;
    v.type = uint32_t(number);
    while (!in.empty()) {
      if (!v.data.empty() && !take(in, ",")) return false;
      if (in.size() < 2 || hex_value(in[0]) < 0 || hex_value(in[1]) < 0) return false;
      v.data.push_back(uint8_t(hex_value(in[0]) << 4 | hex_value(in[1])));
      in.remove_prefix(2);
    }
  } else {
    return false;
  }
  key.set_value(name, std::move(v));
  return true;
}

// Notes a line that could not be read; false when lines may not be set aside (`damage` null).
bool set_aside(hive_damage* damage, size_t number, std::string_view line) {
  if (damage == nullptr) return false;
  if (damage->bad_lines++ == 0) {
    damage->first_bad_line = number;
    damage->first_bad_text = std::string(line.substr(0, 120));
  }
  return true;
}

// Reads the keys and values into `root`, subkeys in file order (the caller sorts them once
// at the end, so that no order of keys in the file costs more than sorting). With `damage`,
// malformed lines are set aside instead of failing the text.
bool read_keys(std::string_view text, key_node& root, hive_damage* damage) {
  if (text.empty()) return true;
  // A file saved by an editor may begin with a UTF-8 byte-order mark and end its lines with
  // CR LF: it is read as the same hive.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (text.substr(0, byte_order_mark.size()) == byte_order_mark)
    text.remove_prefix(byte_order_mark.size());
  // The units of the paths of the keys made so far, and how many the text may make.
  uint64_t path_units = 0;
  const uint64_t path_budget = uint64_t(hive_path_growth) * text.size() + hive_path_slack;
  key_node* current = nullptr;
  bool first = true;
  size_t number = 0;
  while (!text.empty()) {
    ++number;
    size_t end = text.find('\n');
    // A hive file always ends with a line end: a last line without one was cut short.
    if (end == std::string_view::npos) return set_aside(damage, number, text);
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    // A written value escapes its control characters: a CR at a line's end is the line end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != hive_format_line) return false;
      first = false;
      continue;
    }
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::u16string path;
      std::string_view rest = line.substr(1);
      std::vector<std::u16string> steps;
      if (!take_escaped(rest, ']', path) || rest != "]" || !split_key_path(path, steps)) {
        if (!set_aside(damage, number, line)) return false;
        current = nullptr;  // its values have no key to go to
        continue;
      }
      current = &root;
      size_t units = 0;  // of the path down to the step
      for (const auto& step : steps) {
        units += (units ? 1 : 0) + step.size();
        key_node& parent = *current;
        const size_t children = parent.child_count();
        current = &parent.child_or_append(step);
        if (parent.child_count() != children && (path_units += units) > path_budget) return false;
      }
      continue;
    }
    if (!current || !parse_value_line(line, *current)) {
      if (!set_aside(damage, number, line)) return false;
    }
  }
  return true;
}

}  // namespace

std::string write_hive_text(const key_node& root) {
  std::string out(hive_format_line);
  out.push_back('\n');
  put_keys(out, root);
  return out;
}

bool read_hive_text(std::string_view text, key_node& root) {
  if (!read_keys(text, root, nullptr)) return false;
  root.sort_subtree();
  return true;
}

bool read_hive_text_keeping(std::string_view text, key_node& root, hive_damage& damage) {
  damage = {};
  if (!read_keys(text, root, &damage)) {
    root.replace_content(key_node());
    return false;
  }
  root.sort_subtree();
  return true;
}

}  // namespace qr::reg
