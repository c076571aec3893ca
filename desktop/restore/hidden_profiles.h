#pragma once
// Which users' profiles the catalogue explorer keeps out of sight. A user who is not an
// administrator sees the folder that holds the users' home folders (the personal folder's
// parent, "C:\home" for "C:\home\ann") in its drive, but nothing inside it, in any set.
// Administrators (platform/security/groups.h), and users whose personal folder lies less than
// two steps below a drive, see everything.
//
// Paths are compared by whole steps, ignoring case: "C:\home" hides "C:\HOME\ann" but neither
// "C:\home2" nor "C:\homework".

#include <string>
#include <string_view>

namespace qr::desktop {

struct profile_visibility {
  bool show_all = true;
  std::string profiles_folder;  // Windows path; empty when there is none

  // Whether `path` is the profiles folder or lies below it (never when everything is shown).
  bool hides(std::string_view path) const;
};

// The visibility for a user whose personal folder is `personal_folder` (a Windows path).
profile_visibility profile_visibility_for(std::string_view personal_folder, bool administrator);
// The visibility for the user running the program.
profile_visibility current_profile_visibility();

}  // namespace qr::desktop
