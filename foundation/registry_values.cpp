#include "foundation/registry_values.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/hex_digit.h"
#include "foundation/results.h"
#include "platform/registry/reg_key.h"

namespace qr {
namespace {

constexpr char default_value_name[] = "@";
constexpr std::u16string_view binary_prefix = u"hex:";
constexpr std::u16string_view number_prefix = u"dword:";

struct registry_root {
  std::u16string_view prefix;
  reg::hive hive;
};
constexpr registry_root roots[] = {
    {u"HKEY_LOCAL_MACHINE\\", reg::hive::local_machine}, {u"HKLM\\", reg::hive::local_machine},
    {u"HKEY_CURRENT_USER\\", reg::hive::current_user},   {u"HKCU\\", reg::hive::current_user},
    {u"HKEY_CLASSES_ROOT\\", reg::hive::classes_root},   {u"HKCR\\", reg::hive::classes_root},
};

const registry_root* root_of(std::u16string_view path) {
  for (const registry_root& root : roots)
    if (path.starts_with(root.prefix)) return &root;
  return nullptr;
}

bool open_key(const unistr& key_path, reg::key& key, bool create) {
  const std::u16string_view path = key_path.view();
  const registry_root* root = root_of(path);
  if (!root) return false;
  const std::u16string_view rest = path.substr(root->prefix.size());
  const reg::result r =
      create ? reg::key::create(root->hive, rest, key) : reg::key::open(root->hive, rest, key);
  return r == reg::ok;
}

// The registry's name of a value: the default value's name is empty.
std::u16string registry_name(const char* value_name) {
  if (!value_name || std::strcmp(value_name, default_value_name) == 0) return {};
  return std::u16string(unistr(value_name).view());
}

bool starts_with_ignoring_case(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

std::vector<uint8_t> parse_byte_list(std::u16string_view list) {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  for (;;) {
    while (at < list.size() && list[at] == u' ') ++at;
    if (at == list.size() || hex_digit_value(list[at]) < 0) break;
    unsigned byte = 0;
    for (; at < list.size() && hex_digit_value(list[at]) >= 0; ++at)
      byte = (byte * 16 + unsigned(hex_digit_value(list[at]))) & 0xFF;
    bytes.push_back(uint8_t(byte));
    while (at < list.size() && list[at] == u' ') ++at;
    if (at < list.size() && list[at] == u',') ++at;
  }
  return bytes;
}

uint32_t parse_number(std::u16string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
  if (starts_with_ignoring_case(text.substr(at), u"0x")) at += 2;
  uint32_t number = 0;
  for (; at < text.size() && hex_digit_value(text[at]) >= 0; ++at)
    number = number * 16 + uint32_t(hex_digit_value(text[at]));
  return number;
}

unistr value_text(const reg::value& v) {
  std::u16string text;
  uint32_t number;
  char digits[16];
  if (v.as_text(text)) return unistr(text);
  if (v.as_dword(number)) {
    std::snprintf(digits, sizeof digits, "%08x", number);
    return unistr(unistr("dword:"), unistr(digits));
  }
  if (v.type == reg::type_binary) {
    text = binary_prefix;
    for (const uint8_t byte : v.data) {
      std::snprintf(digits, sizeof digits, " %02X", byte);
      for (const char* d = digits; *d; ++d) text.push_back(char16_t(*d));
    }
    return unistr(text);
  }
  return unistr();
}

}  // namespace

bool is_registry_path(const unistr& name) { return root_of(name.view()) != nullptr; }

bool starts_with(const char* text, const char* prefix) {
  if (!text || !prefix) return false;
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

std::optional<std::string> registry_value_name(int index, const unistr& key_path) {
  reg::key key;
  std::u16string name;
  if (index < 0 || !open_key(key_path, key, false) ||
      key.enum_value(uint32_t(index), name) != reg::ok)
    return std::nullopt;
  if (name.empty()) return std::string(default_value_name);
  return unistr(name).str();
}

unistr registry_read_value(const unistr& key_path, const char* value_name, int* found) {
  reg::key key;
  const bool opened = open_key(key_path, key, false);
  if (found) *found = opened ? 1 : 0;
  reg::value v;
  if (!opened || key.query_value(registry_name(value_name), v) != reg::ok) return unistr();
  return value_text(v);
}

int registry_write_value(const unistr& key_path, const char* value_name, const unistr& text) {
  reg::key key;
  if (!open_key(key_path, key, true)) return result_failed;
  const std::u16string_view t = text.view();
  reg::value v;
  if (starts_with_ignoring_case(t, binary_prefix)) {
    const std::vector<uint8_t> bytes = parse_byte_list(t.substr(binary_prefix.size()));
    v = reg::value::binary(bytes.data(), bytes.size());
  } else if (starts_with_ignoring_case(t, number_prefix)) {
    v = reg::value::dword(parse_number(t.substr(number_prefix.size())));
  } else {
    v = reg::value::text(t);
  }
  return key.set_value(registry_name(value_name), v) == reg::ok ? result_done : result_failed;
}

}  // namespace qr
