#pragma once
// The pages of one compound index file, decoded and kept in memory. While its table is locked
// the owner changes nodes here and writes them back in one go when the lock ends (or when the
// cache outgrows its budget), so that a run of appends under one lock reads and writes each
// page once rather than once per key. Without the lock, pages are only read; the owner decides
// when cached pages may be stale and drops them.
//
// Pages freed by the tree are chained through their first four bytes, the chain's head kept
// in the directory header. Node pointers handed out stay valid until the next call of trim(),
// clear() or release() of that page.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/xbase/cdx_format.h"

namespace qr::xbase {

class cdx_pages {
 public:
  // Decoded bytes kept before trim() writes back and drops the least recently used pages.
  static constexpr size_t default_budget = 256u << 20;

  void attach(int fd) { fd_ = fd; }
  int fd() const { return fd_; }
  // The file's size now (read again by the owner at the start of each use).
  int refresh_size();
  uint64_t file_end() const { return file_end_; }
  void set_budget(size_t bytes) { budget_ = bytes; }

  uint32_t free_head() const { return free_head_; }
  void set_free_head(uint32_t head) { free_head_ = head; }

  // The node at `offset`, read and checked when not cached. code::success, code::err_corrupt,
  // code::err_read.
  int load(uint32_t offset, const cdx::key_format& f, cdx::node*& out);
  // Marks a loaded node changed.
  void mark_dirty(uint32_t offset);
  // A new, empty node in a free page or at the end of the file; dirty.
  int allocate(const cdx::key_format& f, uint16_t attributes, uint32_t& offset, cdx::node*& out);
  // Puts a page on the free chain (written at once) and forgets its node.
  int release(uint32_t offset);

  // Writes every changed node. code::success, code::err_write.
  int flush();
  // Writes back and drops the least recently used nodes when the cache is over its budget.
  int trim();
  // Forgets every node without writing.
  void clear();
  bool dirty() const { return dirty_count_ > 0; }

  // Raw pages, for headers and bulk writes.
  int read_page(uint64_t offset, uint8_t* page, size_t size) const;
  int write_page(uint64_t offset, const uint8_t* page, size_t size);
  // Starts over with a file of `size` bytes (after the owner cut it).
  void set_end(uint64_t size) { file_end_ = size; }
  // Claims `count` pages at the end of the file (not written yet).
  uint32_t claim_end(size_t count);

 private:
  struct entry {
    cdx::node node;
    cdx::key_format format;
    bool dirty = false;
    uint64_t used = 0;
    size_t charged = 0;  // bytes counted against the budget when it came in
  };
  static size_t footprint(const entry& e);
  int write_entry(uint32_t offset, entry& e);

  int fd_ = -1;
  uint64_t file_end_ = 0;
  uint32_t free_head_ = cdx::no_page;
  size_t budget_ = default_budget;
  size_t bytes_ = 0;
  size_t dirty_count_ = 0;
  uint64_t clock_ = 0;
  // Cached nodes by page number: a lookup per tree level must cost next to nothing.
  std::vector<std::unique_ptr<entry>> nodes_;
  entry* find(uint32_t offset) const {
    const size_t slot = offset / cdx::page_size;
    return slot < nodes_.size() ? nodes_[slot].get() : nullptr;
  }
  std::unique_ptr<entry>& slot(uint32_t offset);
};

}  // namespace qr::xbase
