#include "engine/plugin/plugin_table.h"

#include <strings.h>

#include <cstring>

#include "engine/plugin/plugin_folder.h"
#include "foundation/job_log.h"

namespace qr::engine {

std::vector<plugin_entry*> plugin_table::entries() const {
  // Every item restored asks: one allocation of the entries' number, not one for each doubling.
  size_t bound = 0;
  while (bound < slots_.size() && slots_[bound]) ++bound;
  std::vector<plugin_entry*> out;
  out.reserve(bound);
  for (size_t i = 0; i < bound; ++i) out.push_back(slots_[i].get());
  return out;
}

bool plugin_table::append(std::unique_ptr<plugin_entry> entry) {
  for (auto& slot : slots_)
    if (!slot) {
      slot = std::move(entry);
      return true;
    }
  return false;
}

void plugin_table::clear() {
  for (auto& slot : slots_) slot.reset();
}

// Loaded libraries go first in the table, ordered by prefix (bytes compared).
void sort_external(plugin_table& table) {
  auto& s = table.slots_;
  for (size_t i = 0; i < s.size() && s[i]; ++i)
    for (size_t j = i + 1; j < s.size() && s[j]; ++j)
      if (s[j]->prefix < s[i]->prefix) std::swap(s[i], s[j]);
}

namespace {

void fill_client_list(const plugin_table& table, _QR_PLUGINS& list) {
  std::memset(&list, 0, sizeof list);
  for (plugin_entry* e : table.entries()) {
    if (!e->external || list.numplugins >= plugin_list_size) continue;
    const int n = list.numplugins++;
    std::strncpy(list.id[n], e->tag.c_str(), sizeof list.id[n] - 1);
    std::strncpy(list.name[n], e->prefix.c_str(), sizeof list.name[n] - 1);
    auto t = std::make_unique<bundle::BUNDLE_TRANSPORT_S>();
    *t = {};
    t->op = op_bind;
    bundle::set_field(t->tag, e->tag.c_str());
    e->operation(t.get());
    std::memcpy(list.opts[n], t->options, sizeof list.opts[n]);
  }
}

std::unique_ptr<bundle::BUNDLE_TRANSPORT_S> query_record(int32_t op, const std::string& item) {
  auto t = std::make_unique<bundle::BUNDLE_TRANSPORT_S>();
  *t = {};
  t->op = op;
  bundle::set_field(t->path, item.c_str());
  return t;
}

// The first bundle of the item's scheme that answers the query; null when none does.
std::unique_ptr<bundle::BUNDLE_TRANSPORT_S> ask_scheme(const plugin_table& table, int32_t op,
                                                       const std::string& item) {
  const std::string scheme = tag_scheme(item);
  for (plugin_entry* e : table.entries()) {
    if (tag_scheme(e->tag) != scheme) continue;
    auto t = query_record(op, item);
    if (e->operation(t.get()) == bundle_handled) return t;
  }
  return nullptr;
}

}  // namespace

void plugins_init(plugin_table& table, const std::string& host_folder,
                  const std::vector<bundle_operation>& internal, _QR_PLUGINS& list) {
  // Written into a log that is open (a scope here would start a log file of its own).
  for (const char* name : plugin_file_list) {
    const std::string file = plugin_file_host(host_folder, name);
    std::string reason;
    if (!plugin_file_trusted(host_folder, file, reason)) {
      // A missing library is normal; one that is there but unsafe is named in the log.
      if (reason != "missing")
        log_level_line(log_level_warning,
                       unistr(("Plug-in not loaded: " + reason + "\n").c_str()));
      continue;
    }
    auto entry = std::make_unique<plugin_entry>();
    if (entry->load(file) == 0)
      table.append(std::move(entry));
    else
      log_level_line(log_level_warning,
                     unistr(("Plug-in not loaded: " + entry->load_error + "\n").c_str()));
  }
  sort_external(table);
  for (bundle_operation op : internal) {
    auto entry = std::make_unique<plugin_entry>();
    entry->bind_internal(op);
    table.append(std::move(entry));
  }
  std::string external_line = ".external: ", internal_line = ".internal: ";
  for (plugin_entry* e : table.entries())
    (e->external ? external_line : internal_line) += e->prefix + " ";
  log_line(unistr(("Plugins: Bind ordering:\n" + external_line + "\n" + internal_line + "\n").c_str()));
  fill_client_list(table, list);
}

void unbind_all(plugin_table& table) {
  for (plugin_entry* e : table.entries()) e->unload();
  table.clear();
}

bool dispatch_backup(const plugin_table& table, bundle::BUNDLE_TRANSPORT_S& t) {
  for (plugin_entry* e : table.entries()) {
    bundle::set_field(t.tag, e->tag.c_str());
    if (e->operation(&t) == bundle_handled) return true;
  }
  return false;
}

bool dispatch_restore(const plugin_table& table, bundle::BUNDLE_TRANSPORT_S& t) {
  const std::string path(t.path, strnlen(t.path, sizeof t.path));
  const std::string prefix = tag_prefix(path);
  const bool system_item = strncasecmp(path.c_str(), "$sys", 4) == 0;
  for (plugin_entry* e : table.entries()) {
    if (e->prefix != prefix) continue;
    if (system_item && tag_scheme(e->tag) != tag_scheme(path)) continue;
    bundle::set_field(t.tag, e->tag.c_str());
    // A bundle that does not take the item (its scheme is damaged past reading) has not read
    // it: the caller names it, as it does an item no bundle is bound for. An import reads only
    // the catalogue lines, and the engine's bundles pass its items by.
    if (e->operation(&t) == bundle_handled || t.op == bundle::op_import) return true;
  }
  return false;
}

std::optional<std::string> describe(const plugin_table& table, const std::string& item) {
  auto t = ask_scheme(table, op_describe, item);
  if (!t) return std::nullopt;
  return std::string(t->description, strnlen(t->description, sizeof t->description));
}

bool size_of(const plugin_table& table, const std::string& item, int64_t& files, int64_t& bytes) {
  auto t = ask_scheme(table, op_size, item);
  if (!t) return false;
  files = t->file_count;
  bytes = t->byte_count;
  return true;
}

}  // namespace qr::engine
