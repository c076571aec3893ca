#pragma once
// The Filters page and dialog: the rows the page lists for the excluded-pattern entries and the
// default list boxes, removing the entries of selected rows, the entries the dialog makes, and
// the registered file extensions it offers.
//
// An entry is a pattern, "_" and a type text (options_record.h). The page's list grows with
// the entries: any number of rows can be removed at once.

#include <string>
#include <utility>
#include <vector>

namespace qr::desktop::options {

inline constexpr char default_exclusion_row[] = "Using program defaults, see exclusion list";  // 572
inline constexpr char default_inclusion_row[] = "Using program defaults, see inclusion list";  // 573
inline constexpr char no_exclusions_row[] = "No excluded files";                             // 637
inline constexpr char user_filter_suffix[] = "_User Defined Filter";                        // 719

struct filter_row {
  std::string pattern;  // column "Extensions"
  std::string type;     // column "File Types"
  int entry = -1;       // the entry's index; -1 for a placeholder row
};

// An entry split at its last "_" into pattern and type text (no "_": all pattern).
std::pair<std::string, std::string> split_filter_entry(const std::string& entry);

// The page's rows: the inclusion placeholder first when its box is ticked, then the exclusion
// placeholder when its box is ticked, then one row per entry; with no entries and the
// exclusion box unticked, "No excluded files".
std::vector<filter_row> filter_rows(const std::vector<std::string>& entries,
                                    bool default_exclusions, bool default_inclusions);

// Whether Remove is enabled: only with entries.
bool can_remove_filters(const std::vector<std::string>& entries);

// Whether Remove asks message 501 for the selected rows (indexes into `rows`): not when
// nothing is selected, when only the exclusion placeholder is, or when the first selected row
// is the inclusion placeholder.
bool remove_asks(const std::vector<filter_row>& rows, const std::vector<int>& selected);

// Removes the entries of the selected rows; placeholder rows are skipped.
void remove_filter_rows(std::vector<std::string>& entries, const std::vector<filter_row>& rows,
                        const std::vector<int>& selected);

// The entries of the four typed filters, in order, each non-empty text as typed followed by
// "_User Defined Filter".
std::vector<std::string> typed_filter_entries(const std::vector<std::string>& typed);

// A registered extension with its dot, and its type text.
struct registered_extension {
  std::string extension;
  std::string type;
  std::string entry() const { return extension + "_" + type; }
};

// The extensions of the registry layer's classes root, in key order, when it holds keys;
// otherwise those of the shared-mime-info database in `mime_folder`, sorted, described by
// their type's comment.
std::vector<registered_extension> registered_extensions(
    const std::string& mime_folder = "/usr/share/mime");

}  // namespace qr::desktop::options
