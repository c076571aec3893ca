#include "platform/scsi/device_config.h"

#include <cstdio>
#include <cstdlib>

#include "platform/fs/name_mapping.h"
#include "platform/registry/reg_key.h"

namespace qr::scsi {
namespace {

void put_entry(std::vector<emulated_entry>& entries, emulated_entry entry) {
  for (auto& e : entries) {
    if (e.bus == entry.bus && e.target == entry.target && e.lun == entry.lun) {
      e = std::move(entry);
      return;
    }
  }
  entries.push_back(std::move(entry));
}

}  // namespace

bool parse_device_entry(std::string_view address, std::string_view value, emulated_entry& entry) {
  const std::string text(address);
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &entry.bus, &entry.target, &entry.lun, &tail) != 3)
    return false;
  if (entry.bus < 0 || entry.bus > 15 || entry.target < 0 || entry.target > 15 ||
      entry.lun < 0 || entry.lun > 7)
    return false;
  if (value.substr(0, emulated_prefix.size()) != emulated_prefix) return false;
  entry.folder = std::string(value.substr(emulated_prefix.size()));
  while (entry.folder.size() > 1 && entry.folder.back() == '/') entry.folder.pop_back();
  return !entry.folder.empty() && entry.folder.front() == '/';
}

void parse_device_list(std::string_view text, std::vector<emulated_entry>& entries) {
  while (!text.empty()) {
    const size_t end = text.find(';');
    const std::string_view item = text.substr(0, end);
    const size_t eq = item.find('=');
    emulated_entry entry;
    if (eq != std::string_view::npos &&
        parse_device_entry(item.substr(0, eq), item.substr(eq + 1), entry))
      put_entry(entries, std::move(entry));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::vector<emulated_entry> configured_emulated_devices() {
  std::vector<emulated_entry> entries;
  if (const char* list = std::getenv("QR_SCSI_DEVICES")) {
    parse_device_list(list, entries);
    return entries;
  }
  reg::key key;
  if (reg::key::open(reg::hive::local_machine, scsi_settings_key, key) != reg::ok) return entries;
  std::u16string name;
  reg::value value;
  for (uint32_t i = 0; key.enum_value(i, name, &value) == reg::ok; ++i) {
    std::u16string text;
    emulated_entry entry;
    if (value.as_text(text) && parse_device_entry(fs::to_utf8(name), fs::to_utf8(text), entry))
      put_entry(entries, std::move(entry));
  }
  return entries;
}

}  // namespace qr::scsi
