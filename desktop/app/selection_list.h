#pragma once
// The selection list beside a saved job (the job file's name followed by ".sel"): one line
// per selection entry, "Include\" or "Exclude\", "Folder\" or "File\", then the item's tree
// path. Lines are kept without their ends and read back whole, however long a path is.

#include <string>
#include <string_view>
#include <vector>

#include "desktop/app/private_file.h"

namespace qr::desktop {

inline constexpr char selection_list_suffix[] = ".sel";

write_result SaveSelectionList(std::string_view job_path, const std::vector<std::string>& lines);
// -1 (lines unchanged) when the list cannot be read, else 0.
int LoadSelectionList(std::string_view job_path, std::vector<std::string>& lines);

}  // namespace qr::desktop
