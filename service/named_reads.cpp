/*
 * Keeps, per caller uid, weak pointers to reads that outlived their call's answer: leave() adds
 * one, left_behind() drops the ended ones before it answers, both under lock_.
 */
#include "service/named_reads.h"

#include <algorithm>

namespace qr::host {

const char* const named_reads::still_reading =
    "A file you named in an earlier call is still being read, past that call's answer; try "
    "again once it can be read.";

bool named_reads::left_behind(uid_t caller) {
  const std::lock_guard hold(lock_);
  const auto found = left_.find(caller);
  if (found == left_.end()) return false;
  std::vector<std::weak_ptr<void>>& reads = found->second;
  std::erase_if(reads, [](const std::weak_ptr<void>& read) { return read.expired(); });
  if (!reads.empty()) return true;
  // Every read has ended: the empty entry goes too.
  left_.erase(found);
  return false;
}

void named_reads::leave(uid_t caller, std::weak_ptr<void> reading) {
  const std::lock_guard hold(lock_);
  left_[caller].push_back(std::move(reading));
}

}  // namespace qr::host
