#pragma once
// The engine's table of bound bundles (at most 512): the plug-in libraries of the fixed list
// found in the plug-in folder, sorted by prefix, then the engine's own bundles. Items are
// dispatched through it: a backup item is offered to every bundle in table order until one
// takes it, a restore item goes to the bundle whose tag it bears, and describe and size
// queries go to the bundles of the item's scheme.
//
// The table is filled once when the engine initialises and emptied when it closes; dispatches
// run on the job thread.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/plugin/plugin_entry.h"
#include "control/control_records.h"

namespace qr::engine {

inline constexpr size_t plugin_table_size = 512;
inline constexpr int plugin_list_size = 50;

// The plug-in libraries tried at start-up, in this order.
inline constexpr const char* plugin_file_list[] = {"bndhive.dll", "bndosstate.dll",
                                                   "bndosfiles.dll", "bndselfcat.dll",
                                                   "bndtabfile.dll"};

class plugin_table {
 public:
  // The bound entries in table order.
  std::vector<plugin_entry*> entries() const;
  // Puts an entry into the first empty slot; false (entry dropped) when the table is full.
  bool append(std::unique_ptr<plugin_entry> entry);
  void clear();

 private:
  friend void sort_external(plugin_table& table);
  std::array<std::unique_ptr<plugin_entry>, plugin_table_size> slots_;
};

// Loads the listed libraries found trustworthy in `host_folder`, binds and sorts them,
// appends the engine's own bundles in the order given, logs the order and fills the client
// list.
void plugins_init(plugin_table& table, const std::string& host_folder,
                  const std::vector<bundle_operation>& internal, _QR_PLUGINS& list);
void unbind_all(plugin_table& table);

// Offers the item in `path` to each bundle in table order (its tag in `tag`) until one
// answers 0; false when none took it.
bool dispatch_backup(const plugin_table& table, bundle::BUNDLE_TRANSPORT_S& t);
// Hands the found item to the bundles whose prefix is the item's (for "$sys" items the scheme
// must match too) until one takes it; false when none took it.
bool dispatch_restore(const plugin_table& table, bundle::BUNDLE_TRANSPORT_S& t);
// The description of the first bundle of the item's scheme that answers.
std::optional<std::string> describe(const plugin_table& table, const std::string& item);
// The counts of the first bundle of the item's scheme that answers.
bool size_of(const plugin_table& table, const std::string& item, int64_t& files, int64_t& bytes);

}  // namespace qr::engine
