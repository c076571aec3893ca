#pragma once
// The default filter lists users edit from the filter options page: "defafilt.txt" (default
// exclusions) and "incllist.txt" (default inclusions) in the program folder, one pattern a
// line. The engine reads the same files for every job that uses them, under the identity of
// the job's user, so they are readable by every user of the system (0644); they hold
// patterns, nothing private. They are created once and never replaced by the desktop.

#include <string>
#include <vector>

#include "desktop/app/options_record.h"

namespace qr::desktop {

inline constexpr char default_exclusion_file[] = "defafilt.txt";
inline constexpr char default_inclusion_file[] = "incllist.txt";

struct filter_lists {
  std::vector<std::string> exclude;  // DefaultExcludeLines
  std::vector<std::string> include;  // DefaultIncludeLines
};

// The lines a new "defafilt.txt" holds: set files, the old swap files, and everything in the
// catalogue's data folder.
std::vector<std::string> default_exclusion_lines();

// Creates each of the two files that does not exist yet (an existing one, or a link at its
// name, is left as it is).
void CreateDefaultFilterLists();

// Reloads the lists the options ask for: the exclusions when Excl_Defa_Filter is set, the
// inclusions when Incl_Defa_Filter is; each line without its end, empty lines included. A
// file that cannot be read gives no lines.
void LoadDefaultFilterLists(const OptionsRecord& options, filter_lists& lists);

}  // namespace qr::desktop
