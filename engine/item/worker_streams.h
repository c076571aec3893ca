#pragma once
// The streams a thread reads stored bodies through, and compresses bodies through, kept from
// one file to the next: made and freed for each of many small files, their buffers would have
// the allocator give memory back to the system and take it again each time (every give-back
// interrupts each core the job runs on), and zlib's state would be set up and torn down per
// file. One set per thread; a body is read or written through them from open to close, never
// two at once on one thread: the threads of a read-ahead or write-back pool run one body at a
// time, and a job thread works through its items one after another.

#include <cstdint>
#include <memory>

#include "engine/item/chunk_feed.h"
#include "foundation/gzip_stream.h"

namespace qr::engine {

struct body_streams {
  fed_stream stored;
  gzip_stream gz;
  // The chunk a file being read for a backup is read into (file_read_context.h), lent to one
  // reader at a time; another reader on the thread meanwhile has one of its own.
  std::unique_ptr<uint8_t[]> read_chunk;
  bool read_chunk_lent = false;
};

// The calling thread's streams.
body_streams& thread_body_streams();

}  // namespace qr::engine
