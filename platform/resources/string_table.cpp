#include "platform/resources/string_table.h"

#include <map>
#include <mutex>

namespace qr::res {
namespace {

struct module_strings {
  std::map<uint16_t, std::string> strings;
  std::map<uint32_t, size_t> block_sizes;  // bytes of text per block, as the loader sized them
};

std::mutex tables_lock;
std::map<module_handle, module_strings>& tables() {
  static std::map<module_handle, module_strings> instance;
  return instance;
}

}  // namespace

void install_string_table(module_handle module,
                          const std::vector<std::pair<uint16_t, std::string>>& strings) {
  module_strings table;
  for (const auto& [id, text] : strings) {
    table.strings[id] = text;
    table.block_sizes[string_block_of(id)] += text.size();
  }
  std::lock_guard lock(tables_lock);
  tables()[module] = std::move(table);
}

void remove_string_table(module_handle module) {
  std::lock_guard lock(tables_lock);
  tables().erase(module);
}

bool load_string(module_handle module, uint32_t id, std::string& text) {
  text.clear();
  std::lock_guard lock(tables_lock);
  auto table = tables().find(module);
  if (table == tables().end()) return false;
  auto block = table->second.block_sizes.find(string_block_of(id));
  if (block == table->second.block_sizes.end() || block->second == 0) return false;
  auto entry = table->second.strings.find(static_cast<uint16_t>(id & 0xFFFF));
  if (entry == table->second.strings.end()) return false;
  text = entry->second;
  return true;
}

}  // namespace qr::res
