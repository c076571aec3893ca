#include "catalog/volume_links.h"

#include <algorithm>
#include <system_error>

#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"

namespace qr::catalog {
namespace {

// The row that marks the table for packing carries this key, and links no set.
constexpr std::string_view pack_marker_key = "del_info";

std::string_view unpadded(const std::string& text) {
  std::string_view view(text);
  while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
  return view;
}

}  // namespace

std::optional<std::vector<std::string>> volume_set_keys(const std::filesystem::path& data_folder,
                                                        uint32_t vol_id) {
  std::vector<std::string> keys;
  const std::filesystem::path links_path = data_folder / "MEDBKP.DBF";
  std::error_code missing;
  // No job has linked a set to any medium yet.
  if (!std::filesystem::exists(links_path, missing) && !missing) return keys;
  xbase::table links;
  if (links.open(links_path, xbase::open_access::read_only) != xbase::code::success)
    return std::nullopt;
  const int key_field = links.field_index("REC_ID");
  const int volume_field = links.field_index("VOL_ID");
  if (key_field < 0 || volume_field < 0) return std::nullopt;
  std::string key;
  int64_t volume = 0;
  for (int rc = links.top(); rc == xbase::code::success; rc = links.skip()) {
    if (links.deleted() || links.get_integer(volume_field, volume) != xbase::code::success ||
        uint32_t(volume) != vol_id || links.get_text(key_field, key) != xbase::code::success)
      continue;
    const std::string_view found = unpadded(key);
    if (found.empty() || found == pack_marker_key) continue;
    if (std::find(keys.begin(), keys.end(), found) == keys.end()) keys.emplace_back(found);
  }
  return keys;
}

}  // namespace qr::catalog
