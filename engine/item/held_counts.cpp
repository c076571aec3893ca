#include "engine/item/held_counts.h"

namespace qr::engine {

void held_counts::counted(int64_t end, const item_counters& now) {
  // A count with nothing new in the set (a skipped file) only moves the mark's counts.
  if (!pending_.empty() && pending_.back().end == end) {
    pending_.back() = mark{end, now.files_finished, now.bytes_finished};
    return;
  }
  pending_.push_back(mark{end, now.files_finished, now.bytes_finished});
}

void held_counts::delivered(int64_t delivered) {
  while (!pending_.empty() && pending_.front().end <= delivered) {
    held_ = pending_.front();
    pending_.pop_front();
  }
}

void held_counts::take_back(item_counters& counters) const {
  counters.files_finished = held_.files;
  counters.bytes_finished = held_.bytes;
}

}  // namespace qr::engine
