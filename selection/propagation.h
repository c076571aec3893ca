#pragma once
// Pushing a check state down a subtree and recomputing the states of ancestors.
//
// Downward: a breadth-first walk over the known descendants, level by level in memory (no
// work marks in the table), never entering a not-selectable row. Upward: each ancestor's
// state follows from its children's, up to the top. A row is written only when a value of it
// changes. Runs under the library's lock.

#include <cstdint>
#include <vector>

#include "selection/tree_table.h"

namespace qr::selection {

// Sets `state` (and the folder-entry mark `entry` for folders when checking) on every known
// descendant of the row `id`, marking each changed row for redrawing.
int propagate_down(tree_table& t, int32_t id, int state, int entry);
// Recomputes the state of the row `id` and of each of its ancestors from their children.
int propagate_up(tree_table& t, int32_t id, bool& refresh);

}  // namespace qr::selection
