/*
 * Turns the option bytes that the system-state plug-in left in the plug-in list into names and
 * icon kinds. The plug-in's slot is found by its id, its flag bytes are matched by position with a
 * fixed table, and the platform and QRWPF add entries of their own. Nothing is kept between calls.
 */
#include "desktop/backup/system_state_items.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "desktop/backup/tree_texts.h"

namespace qr::desktop {
namespace {

constexpr int nt_platform = 2;

struct component {
  const char* text;
  int icon_kind;
};
// Row k answers to option byte 1 + k, so moving or inserting a row gives the flags other names.
constexpr component components[] = {
    {"Active Directory", 9},
    {"Certificate Services", 10},
    {"COM+ Class Registration Database", 14},
    {"Cluster Service", 11},
    {"Registry", 15},
    {"SysVol", 12},
};

int plugin_index(const _QR_PLUGINS& plugins) {
  // A count outside 0 to 50 is clamped before it bounds the loop: 60 gives 50, -1 gives 0.
  const int count = plugins.numplugins < 0 ? 0 : plugins.numplugins > 50 ? 50 : plugins.numplugins;
  for (int i = 0; i < count; ++i)
    if (::strncmp(plugins.id[i], system_state_plugin_id, sizeof plugins.id[i]) == 0) return i;
  return -1;
}

// The second character is read only after an "O", so an empty value ends at its terminator.
bool is_on(const char* value) {
  return value != nullptr && (value[0] == 'O' || value[0] == 'o') &&
         (value[1] == 'N' || value[1] == 'n');
}

}  // namespace

bool has_system_state_plugin(const _QR_PLUGINS& plugins) { return plugin_index(plugins) >= 0; }

std::vector<system_state_entry> system_state_entries(const _QR_PLUGINS& plugins, int platform,
                                                     const char* qrwpf) {
  std::vector<system_state_entry> entries;
  const int index = plugin_index(plugins);
  if (index < 0) return entries;
  const auto* options = reinterpret_cast<const unsigned char*>(plugins.opts[index]);
  // The first option byte counts the components; one flag byte follows for each.
  const int count =
      std::min<int>({options[0], int(std::size(components)), int(sizeof plugins.opts[index]) - 1});
  for (int k = 0; k < count; ++k) {
    // These two depend on the position, not on flag k, but the loop must get there: with a count
    // byte of 3, k stops at 2 and the entry for k == 4 is not added.
    if (platform == nt_platform && k == 1) entries.push_back({"Boot Files", 7});
    if (platform == nt_platform && k == 4)
      entries.push_back({"Performance Monitor Configuration", 13});
    if (options[1 + k] == 1) entries.push_back({components[k].text, components[k].icon_kind});
  }
  if (is_on(qrwpf)) entries.push_back({"Windows Protected Files", 8});
  return entries;
}

int platform_value() { return nt_platform; }

}  // namespace qr::desktop
