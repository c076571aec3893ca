/*
 * Decides by text alone whether a path is the folder of profiles or lies below it.
 * profile_visibility_for takes that folder from the first two steps of the user's personal folder,
 * and hides then compares each path with it step by step. Both cut paths with steps_of, so doubled
 * or trailing backslashes make no difference.
 */
#include "desktop/restore/hidden_profiles.h"

#include <strings.h>

#include <vector>

#include "desktop/backup/personal_folder.h"
#include "platform/security/groups.h"
#include "platform/security/identity.h"

namespace qr::desktop {
namespace {

// Empty steps are dropped: "C:\\home\" gives "C:" and "home". The views point into the text of
// `path`, which must outlive them.
std::vector<std::string_view> steps_of(std::string_view path) {
  std::vector<std::string_view> steps;
  while (!path.empty()) {
    const size_t cut = path.find('\\');
    if (cut != 0) steps.push_back(path.substr(0, cut));
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return steps;
}

bool same_step(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool profile_visibility::hides(std::string_view path) const {
  if (show_all || profiles_folder.empty()) return false;
  const std::vector<std::string_view> folder = steps_of(profiles_folder);
  const std::vector<std::string_view> steps = steps_of(path);
  // A shorter path can only be above the folder, as the drive "C:" is above "C:\home", and stays
  // visible.
  if (steps.size() < folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i)
    if (!same_step(folder[i], steps[i])) return false;
  return true;
}

profile_visibility profile_visibility_for(std::string_view personal_folder, bool administrator) {
  const std::vector<std::string_view> steps = steps_of(personal_folder);
  profile_visibility v;
  if (steps.size() < 3) return v;  // no folder of profiles to hide
  v.profiles_folder = std::string(steps[0]) + "\\" + std::string(steps[1]);
  v.show_all = administrator;
  return v;
}

profile_visibility current_profile_visibility() {
  return profile_visibility_for(personal_folder_path(),
                                sec::is_administrator(sec::current_identity()));
}

}  // namespace qr::desktop
