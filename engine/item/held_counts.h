#pragma once
// held_counts: what a backup set holds for certain once its device refused data. The stream
// passes its blocks to the device a buffer at a time, so items counted as stored may still
// sit in the stream's buffers when the device refuses them. Each count is kept with the set
// position its item ended at, until the device has taken the set that far; what the device
// never took is then taken back from the counts.

#include <cstdint>
#include <deque>

#include "engine/item/item_job.h"

namespace qr::engine {

class held_counts {
 public:
  // An item was counted; the set's bytes up to `end` hold it.
  void counted(int64_t end, const item_counters& now);
  // The device has taken the set's first `delivered` bytes.
  void delivered(int64_t delivered);
  // The finished files and bytes of the last item the device took whole; the rest of
  // `counters` stays as it is.
  void take_back(item_counters& counters) const;

 private:
  struct mark {
    int64_t end = 0;
    int64_t files = 0;
    int64_t bytes = 0;
  };
  mark held_;
  std::deque<mark> pending_;
};

}  // namespace qr::engine
