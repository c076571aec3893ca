/*
 * Switches the calling thread to an item's reader and back again as a scope opens and closes.
 */
#include "disc/item_reader.h"

#include "platform/security/thread_identity.h"

namespace qr::disc {

reading_as::reading_as(const item_reader& reader) {
  if (!reader) return;
  taken_ = sec::take_identity(*reader) == sec::result::ok;
  // A failed switch still counts as ok when the thread already runs under that uid.
  ok_ = taken_ || sec::current_identity().uid == reader->uid;
}

reading_as::~reading_as() {
  if (taken_) sec::give_back_identity();
}

}  // namespace qr::disc
