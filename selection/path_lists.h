#pragma once
// Turning check states into a job's inclusions and exclusions, computed in memory per call:
//  - a folder checked with exclusions (3) is an inclusion unless its parent is one too, and
//    its unchecked children are exclusions;
//  - a folder partly selected without its entry (4; on the restore tree also a
//    not-selectable one) includes its checked children; below an included folder it is
//    covered by that inclusion, so its unchecked children are exclusions as well;
//  - every checked top-level row is an inclusion.
// Rows come in record order, each once.

#include <cstdint>
#include <vector>

#include "selection/tree_table.h"

namespace qr::selection {

struct job_path {
  uint32_t recno = 0;
  bool exclude = false;
};

// `partial` false: only the checked top-level rows (every top-level restore row is checked).
int job_paths(tree_table& t, bool restore, bool partial, std::vector<job_path>& out);

}  // namespace qr::selection
