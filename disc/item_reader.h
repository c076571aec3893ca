#pragma once
// Whose rights an image item's source is read with. The service adds items its callers name:
// such an item is listed, looked at and opened with the caller's identity on whichever thread
// reads it (the insert, the check before the write, the writer's reading), never with the
// service's own, so a folder on the way swapped for a link since leads nowhere the caller
// could not read. Items of the process's own (a job's staged set files) have no reader and are
// read as the process is.

#include <memory>

#include "platform/security/identity.h"

namespace qr::disc {

using item_reader = std::shared_ptr<const sec::identity>;

// Takes the reader's identity on the calling thread for the life of the scope; without a
// reader it changes nothing. Not ok when the identity could not be taken and the thread is
// not that user already (a service without the rights to change users): then nothing may be
// read for the item. Scopes do not nest.
class reading_as {
 public:
  explicit reading_as(const item_reader& reader);
  ~reading_as();
  reading_as(const reading_as&) = delete;
  reading_as& operator=(const reading_as&) = delete;
  bool ok() const { return ok_; }

 private:
  bool taken_ = false;
  bool ok_ = true;
};

}  // namespace qr::disc
