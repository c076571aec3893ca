#pragma once
// The filter test of the selection totals: whether a file or folder passes the job's
// filters. It is the engine's own test (engine/item/file_filters.h) on the lists the job's
// script hands the engine: the attribute filters, the default exclusion lines, the pattern
// of each excluded-extension entry (its text before the last "_") and the default inclusion
// lines. So the totals count exactly what the job stores, and a pattern means the same here
// as there: without a "\" it is matched against the name, with one against the whole path,
// "*" and "?" as wildcards, case ignored; an empty line is no pattern (the stock
// "incllist.txt", one empty line, lets every file pass).
//
// The catalogue's data folder is kept out by the line of "defafilt.txt" that names it, as it
// is for the engine.
//
// A filter is a snapshot of the options and lists it was made from: a walk on another
// thread keeps its own while the user-interface thread reloads the lists.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/app/filter_lists.h"
#include "desktop/app/options_record.h"

namespace qr::engine {
struct job_params;
}

namespace qr::desktop {

class file_filter {
 public:
  file_filter(const OptionsRecord& options, const filter_lists& lists);
  ~file_filter();
  file_filter(const file_filter&) = delete;
  file_filter& operator=(const file_filter&) = delete;

  // Whether the file or folder at the Windows path passes; its attributes are read, and one
  // whose attributes cannot be read fails.
  bool PassesFileFilters(std::u16string_view path) const;
  // The same with the attributes already known.
  bool passes(std::u16string_view path, uint32_t attributes) const;

 private:
  std::unique_ptr<engine::job_params> params_;
};

// The pattern part of an excluded-extension entry (its text before the last "_"), as the
// script writers give it; empty when the entry has no "_".
std::string entry_pattern(const std::string& entry);

// 1 when the single pattern matches the Windows path as the filter matches it, else 0.
int MatchFilterPattern(std::string_view pattern, std::u16string_view path);

}  // namespace qr::desktop
