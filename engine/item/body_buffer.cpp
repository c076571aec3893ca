/*
 * Recycles one body buffer per thread through a thread-local slot.
 */
#include "engine/item/body_buffer.h"

namespace qr::engine {

namespace {
thread_local std::unique_ptr<uint8_t[]> spare;
}  // namespace

body_buffer::body_buffer() : bytes_(std::move(spare)) {
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<uint8_t[]>(body_chunk);
}

// A spare left by a nested buffer is freed here.
body_buffer::~body_buffer() { spare = std::move(bytes_); }

}  // namespace qr::engine
