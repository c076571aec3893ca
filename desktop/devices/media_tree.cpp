#include "desktop/devices/media_tree.h"

#include <utility>
#include <vector>

#include "catalog/qrcatalog.h"
#include "desktop/app/takeable_sets.h"
#include "desktop/app/time_text.h"
#include "desktop/devices/device_rows.h"

namespace qr::desktop::devices {

std::string location_of(const Media& volume) {
  const std::string path = field_text(volume.FILE_PTH);
  switch (volume.TYPE) {
    case 0:
    case 1:
      return path.substr(0, 2);
    case 5: {
      const size_t slash = path.find('\\', 2);
      return slash == std::string::npos ? path : path.substr(0, slash + 2);
    }
    default:
      return field_text(volume.OWNER);
  }
}

std::string created_text(std::time_t when) { return FormatTimeText(when); }

media_tree read_media_tree(media_family family) {
  media_tree tree;
  tree.family = family;
  std::vector<std::pair<Backup, Media>> walked;
  std::vector<Backup> sets;
  for (Backup set{}; true; set = Backup{}) {
    Media volume{};
    if (DisplayMediaBackups(family_types(family), set, volume) != 1) break;
    walked.emplace_back(set, volume);
    sets.push_back(set);
  }
  std::vector<Backup> imports;
  for (Backup set{}; DisplayImports(set) == 1; set = Backup{}) imports.push_back(set);
  sets.insert(sets.end(), imports.begin(), imports.end());
  // A tape's or disc's totals count the sets the user may take back from it (takeable_sets.h).
  const takeable_sets takeable = takeable_sets::ask(control::shared_client(), sets);
  for (const auto& [set, volume] : walked) {
    if (tree.media.empty() || tree.media.back().vol_id != volume.VOL_ID) {
      medium_row row;
      row.vol_id = volume.VOL_ID;
      row.name = field_text(volume.FILE_PTH);
      row.type = volume.TYPE;
      row.created = created_text(std::time_t(volume.INIT_DATE));
      tree.media.push_back(row);
    }
    medium_row& row = tree.media.back();
    // The set read last for a medium decides what its location column says.
    row.location = set.FILES == 0      ? std::string(empty_location)
                   : set.MED_TYPE == 2 ? field_text(volume.OWNER)
                                       : location_of(volume);
    // The medium is listed all the same (a backup may still go onto it); its totals are of the
    // user's own sets.
    if (!takeable.offers(set)) continue;
    row.files += set.FILES;
    row.bytes += set.BYTES;
    tree.files += set.FILES;
    tree.bytes += set.BYTES;
  }
  for (const Backup& set : imports) {
    if (!takeable.offers(set)) continue;
    tree.has_imports = true;
    tree.import_files += set.FILES;
    tree.import_bytes += set.BYTES;
  }
  return tree;
}

}  // namespace qr::desktop::devices
