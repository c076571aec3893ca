#pragma once
// The streams a thread reads stored bodies through, kept from one file to the next: made and
// freed for each of many small files, their buffers would have the allocator give memory back
// to the system and take it again each time, and every give-back interrupts each core the job
// runs on. One set per thread; a body is read through them from open to close, never two at
// once on one thread.

#include "engine/item/chunk_feed.h"
#include "foundation/gzip_stream.h"

namespace qr::engine {

struct body_streams {
  fed_stream stored;
  gzip_stream gz;
};

// The calling thread's streams.
body_streams& thread_body_streams();

}  // namespace qr::engine
