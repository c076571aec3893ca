#pragma once
// The restore wizard's destination check and its last page's texts, and the writer's job
// made from the wizard's restore fields.

#include <string>

#include "desktop/app/wizard_job.h"
#include "desktop/restore/restore_writers.h"

namespace qr::desktop {

// The destination page's Next: "" when it may move on, else what the user is told. A
// temporary location needs its folder: an empty one would restore nowhere the user chose.
std::string check_restore_destination(bool original_location, const std::string& folder);

// The last page's values.
struct restore_summary {
  std::string source;
  std::string destination;
  bool show_contents = false;  // only for a temporary location
  std::string contents;
};
restore_summary make_restore_summary(const WizardRestoreFields& fields);

// The wizard writer's job.
restore_wizard_job wizard_restore_job(const WizardRestoreFields& fields);

inline constexpr char original_location_text[] = "Original Location";
inline constexpr char restore_all_text[] = "Restore all data";
inline constexpr char selected_items_text[] = "Manually selected items";
inline constexpr char restore_acl_text[] = "Restore ACL File Permissions";

}  // namespace qr::desktop
