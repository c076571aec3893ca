/*
 * Gives each thread its own body_streams, built on first call.
 */
#include "engine/item/worker_streams.h"

namespace qr::engine {

body_streams& thread_body_streams() {
  thread_local body_streams streams;
  return streams;
}

}  // namespace qr::engine
