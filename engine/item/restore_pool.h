#pragma once
// restore_pool: the workers of one restore run (restore_ahead.h), bound to the job for as long
// as it lives, with the job's messages kept in the set's order.
//
// A file handed to the workers is reported later, when the job thread takes its outcome back.
// Anything else that sends a message on the transport meanwhile (a folder item, a plug-in, the
// set's reader, restore_file itself for a file it does not hand out) would otherwise have it
// logged ahead of those files' lines: while the pool lives, such a message first reports every
// file handed out. The reports themselves go straight through (reporting).

#include <memory>

#include "engine/bundle/transport_record.h"
#include "engine/item/item_job.h"
#include "engine/item/restore_ahead.h"

namespace qr::engine {

class restore_pool {
 public:
  // `workers` threads, 0 for one per core. (A restore set to one worker makes no pool: each
  // file is then written in turn on the job thread.)
  restore_pool(bundle::BUNDLE_TRANSPORT_S& transport, item_job& job, unsigned workers);
  // Reports every file still out, then unbinds.
  ~restore_pool();
  restore_pool(const restore_pool&) = delete;
  restore_pool& operator=(const restore_pool&) = delete;

  // While one lives, messages go straight to the transport's own message function.
  class reporting {
   public:
    reporting();
    ~reporting();
    reporting(const reporting&) = delete;
    reporting& operator=(const reporting&) = delete;
  };

 private:
  bundle::BUNDLE_TRANSPORT_S& transport_;
  item_job& job_;
  std::unique_ptr<restore_ahead> ahead_;
};

}  // namespace qr::engine
