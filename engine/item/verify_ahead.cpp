#include "engine/item/verify_ahead.h"

#include "engine/item/file_write_context.h"

namespace qr::engine {

pending_verify::pending_verify(const restore_place& place, uint64_t recorded_size)
    : place_(place), recorded_size_(recorded_size) {}

void pending_verify::run() {
  result_ = compare_with_disk();
  // The job thread may free this the moment it is finished.
  feed_.finish();
}

pending_verify::outcome pending_verify::compare_with_disk() {
  file_write_context target;
  const bool opened = target.open_for_verify(place_) == fs::ok;
  outcome found = opened ? outcome::same : outcome::missing;
  // A difference ends the compare: the job thread stops handing data over once it is done.
  std::vector<uint8_t> chunk;
  while (found != outcome::differs && feed_.take(chunk)) {
    if (found == outcome::same && target.compare(chunk.data(), chunk.size()) != 0)
      found = outcome::differs;
  }
  // The same answers as a compare on the job thread: a file that is not there is missing, and
  // stored data that did not come back whole or a file that goes on differs.
  if (found == outcome::same && (feed_.damaged() || target.check_end() != 0))
    found = outcome::differs;
  target.finish();
  target.close();
  return found;
}

verify_ahead::verify_ahead(unsigned workers) : window_(workers, 2) {}

std::shared_ptr<pending_verify> verify_ahead::start(const restore_place& place,
                                                   uint64_t recorded_size,
                                                   const report_fn& report) {
  auto pending = std::make_shared<pending_verify>(place, recorded_size);
  window_.start(pending, report);
  // Each compare starts at once: its data comes as the job thread inflates it.
  window_.hand_out();
  return pending;
}

}  // namespace qr::engine
