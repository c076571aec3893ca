#pragma once
// Which rows of a relation's master a query can possibly select, found through the master's
// tags rather than by reading every row. The query is split at its outermost .AND.s; a part
// of the form `expression op constant` (op one of = # < <= > >=, or the constant first; #
// gives the two ranges either side of the constant), or
// several such parts joined by .OR., whose expressions are key expressions of tags, gives the
// rows of the matching key ranges. The query itself is still tested on every row the ranges
// give, so a range only ever narrows the rows read, never the answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/compound_index.h"

namespace qr::xbase {

struct key_range {
  int tag = 0;
  std::string low, high;  // keys of the tag; empty with has_ false: unbounded
  bool has_low = false, has_high = false;
  bool low_inclusive = true, high_inclusive = true;
};

// One part of the query: the rows in any of its ranges (none: no row can match).
struct indexed_condition {
  std::vector<key_range> ranges;
};

// The parts of `filter` that tags of `index` serve; `alias` is the master's.
std::vector<indexed_condition> plan_filter(std::string_view filter, const compound_index& index,
                                           std::string_view alias);

// The tag whose key expression is `text`, or -1.
int tag_of_expression(const compound_index& index, std::string_view text, std::string_view alias);

// The record numbers of a condition's rows, sorted, when there are at most `limit`:
// code::success with `complete` true, or `complete` false when there are more.
int collect_rows(compound_index& index, const indexed_condition& condition, size_t limit,
                 std::vector<uint32_t>& recnos, bool& complete);

}  // namespace qr::xbase
