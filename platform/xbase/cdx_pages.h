#pragma once
// The pages of one compound index file, decoded and kept in memory. While its table is locked
// the owner changes nodes here and writes them back in one go when the lock ends (or when the
// cache outgrows its allowance of the process's budget, platform/xbase/cdx_cache_budget.h), so
// that a run of appends under one lock reads and writes each page once rather than once per
// key. Without the lock, pages are only read; the owner decides when cached pages may be stale
// and drops them.
//
// Pages freed by the tree are chained through their first four bytes, the chain's head kept
// in the directory header. Node pointers handed out stay valid until the next call of trim(),
// flush(), clear() or release() of that page.
//
// Nodes are held decoded (platform/xbase/cdx_node.h), each in a slot found from its page
// number without a search: a key costs its significant bytes rather than its full length, so
// that the pages of even a large index changed under one lock usually all stay in memory
// until the lock ends, and a step down a tree costs about one trip to memory.
//
// A long write (the pages a run of inserts in no order changed under one lock) has its pages
// encoded and written on a few threads of its own beside the calling thread; those threads
// live only for the call, so that no thread of the cache's outlives a write. Where its pages
// lie close, each stretch of the file they lie in goes out in one write.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/codes.h"

namespace qr::xbase {

class cdx_pages {
 public:
  // A cache has no cap of its own unless given one: the budget shared by all caches bounds it.
  static constexpr size_t no_own_budget = SIZE_MAX;
  // Changed pages that lie one after another go out in writes of up to this many bytes.
  static constexpr size_t write_batch = 256u << 10;

  void attach(int fd) { fd_ = fd; }
  int fd() const { return fd_; }
  // The file's size now (read again by the owner at the start of each use).
  int refresh_size();
  uint64_t file_end() const { return file_end_; }
  cdx_pages() = default;
  ~cdx_pages() {
    publish(0);
    publish_need(0);
  }
  cdx_pages(const cdx_pages&) = delete;
  cdx_pages& operator=(const cdx_pages&) = delete;

  // Caps this cache below its allowance of the shared budget.
  void set_budget(size_t bytes) { budget_ = bytes; }
  // The decoded bytes this cache may keep before trim() writes back and drops the least
  // recently used pages: its own cap or its allowance of the shared budget, the smaller.
  size_t limit() const;
  // The bytes the cached nodes take now.
  size_t bytes() const { return bytes_; }

  uint32_t free_head() const { return free_head_; }
  void set_free_head(uint32_t head) { free_head_ = head; }

  // The node at `offset`, read and checked when not cached. code::success, code::err_corrupt,
  // code::err_read.
  int load(uint32_t offset, const cdx::key_format& f, cdx::node*& out) {
    // Once per tree level of every lookup: the cached case stays inline.
    if (entry* e = find(offset); e != nullptr && same_format(e->node, f)) {
      e->used = ++clock_;
      e->finished = false;
      out = &e->node;
      return code::success;
    }
    return load_slow(offset, f, out);
  }
  // The node at `offset` when it is cached with format `f`, else null. Reads nothing.
  cdx::node* cached(uint32_t offset, const cdx::key_format& f) {
    entry* e = find(offset);
    if (e == nullptr || !same_format(e->node, f)) return nullptr;
    e->used = ++clock_;
    e->finished = false;
    return &e->node;
  }
  // The node at `offset` as load() gives it, but read into `scratch` when not cached, so that
  // a walk over many pages leaves the cache as it was. Valid until the next change of the
  // cache or of `scratch`.
  int peek(uint32_t offset, const cdx::key_format& f, cdx::node& scratch, const cdx::node*& out);
  // What of a cached page prefetch() asks the processor to fetch: where the cache finds its
  // entry, the entry, or what its node holds. Each step reads what the one before fetched:
  // best taken a while apart, for several pages at once.
  enum class fetch_step { slot, entry, node };
  // Changes nothing.
  void prefetch(uint32_t offset, fetch_step step) const {
    if (offset % cdx::page_size == 0) prefetch_page(offset / cdx::page_size, step);
  }
  // Counts the times pages changed owner or the cache was emptied (release, clear): a page
  // remembered under one generation belongs to the same tree while the generation stays.
  uint64_t generation() const { return generation_; }
  // Marks a loaded node changed (after each change: it also counts the node's new size).
  void mark_dirty(uint32_t offset) {
    // Several times for each insert (a bound on every level): the common case, a node changed
    // already whose size stayed, stays inline.
    entry* e = find(offset);
    if (e != nullptr && (!e->dirty || e->charged != footprint(*e))) mark_changed(*e, offset);
  }
  // A new, empty node in a free page or at the end of the file; dirty.
  int allocate(const cdx::key_format& f, uint16_t attributes, uint32_t& offset, cdx::node*& out);
  // Puts a page on the free chain (written at once) and forgets its node.
  int release(uint32_t offset);

  // Marks a cached page the tree will not come back to (a leaf left behind by keys that
  // arrive in order): once written it goes as soon as the caches of the process together
  // come near the budget (cdx_cache_budget::finished_limit()), so that the room goes to pages
  // still in use, in this file or another. Using the page again takes the mark off.
  void set_finished(uint32_t offset);

  // Writes every changed node. code::success, code::err_write. Once the caches of the
  // process together come near the budget, also drops the pages no use has reached for the
  // last stale_flushes flushes (drop_stale()).
  int flush();
  static constexpr size_t stale_flushes = 4;
  // Writes back and drops the least recently used nodes when the cache is over its budget;
  // drops finished pages already written when the process's caches come near theirs.
  int trim();
  // Whether trim() would write pages now: the owner first brings up to date what its nodes
  // leave behind (cdx_tree::settle_bounds()).
  bool trim_writes() const;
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
  // The flags first: they share a cache line with the node's own fields.
  struct entry {
    bool present = false;
    bool dirty = false;
    bool finished = false;  // see set_finished()
    uint64_t used = 0;
    size_t charged = 0;  // bytes counted against the budget
    cdx::node node;
  };
  // Entries dropped and kept for reuse, so that a cache at its limit, where every page read
  // replaces one dropped, does not go to the allocator for each.
  static constexpr size_t spare_limit = 256;

  static bool same_format(const cdx::node& n, const cdx::key_format& f) {
    return n.format().key_length == f.key_length && n.format().pad == f.pad;
  }
  static size_t footprint(const entry& e) { return sizeof(entry) + e.node.heap_bytes(); }
  entry* find(uint32_t offset) const {
    return offset % cdx::page_size != 0 ? nullptr : at_page(offset / cdx::page_size);
  }
  // The slot of `offset`, made when missing; its entry is not present until filled.
  entry& slot(uint32_t offset);
  entry* at_page(size_t page) const {
    if (page >= slots_.size() || !slots_[page]) return nullptr;
    entry& e = *slots_[page];
    return e.present ? &e : nullptr;
  }
  // Reads and checks the page at `offset` into `into`, not through the cache.
  int read_node(uint32_t offset, const cdx::key_format& f, cdx::node& into) const;
  int load_slow(uint32_t offset, const cdx::key_format& f, cdx::node*& out);
  void charge(entry& e);
  void mark_changed(entry& e, uint32_t offset);
  // Notes a page that has just changed, for the next flush.
  void note_changed(uint32_t offset);
  // Forgets the node of a cached page without writing it.
  void drop(size_t page);
  // Tells the shared budget this cache's size once it moved far enough from what it was told.
  void publish(size_t now);
  // Tells the shared budget this cache's need (see cdx_cache_budget).
  void publish_need(size_t now);
  // Changed cached pages one after another, that go out in one write.
  struct page_run {
    uint32_t first;
    uint32_t count;
  };
  // Writes the changed pages among `pages` (in file order), each with the changed pages
  // that follow it.
  int write_listed(std::span<const uint32_t> pages);
  // Encodes each of `runs` into `buffer` and writes it, in order, until one fails; `written`
  // gets how many were written. Reads the nodes and nothing else of the cache, so that
  // helper threads may write while it stands still.
  int write_runs(std::span<const page_run> runs, std::vector<uint8_t>& buffer,
                 size_t& written) const;
  // Runs written in one write of the stretch of the file they lie in (write_gathered), or
  // one write each (write_runs).
  struct slice {
    std::span<const page_run> runs;
    bool gathered;
  };
  // Writes the stretch of the file from the first of `runs` to the end of the last in one
  // write: the pages between them as read from the file, the runs encoded in place. All of
  // `runs` are written or none; when the stretch cannot be read, the runs go one by one.
  int write_gathered(std::span<const page_run> runs, std::vector<uint8_t>& buffer,
                     size_t& written) const;
  // Asks for the nodes of the runs after runs[r] ahead of their encoding.
  void prefetch_runs(std::span<const page_run> runs, size_t r) const;
  // Writes runs_, encoded and written by this thread and up to `helpers_wanted` threads of
  // its own, all joined before it returns.
  int write_beside_helpers(size_t helpers_wanted);
  // Encodes the nodes of `run` into `out` (its pages' bytes). Reads the nodes and nothing
  // else, so that helper threads may encode while this cache stands still.
  int encode_run(page_run run, std::span<uint8_t> out) const;
  // Marks the pages of `runs`, written, no longer changed.
  void runs_written(std::span<const page_run> runs);
  int trim_oldest(size_t limit);
  void drop_finished();
  // Drops the cached pages, written, that no use reached since the flush stale_flushes
  // flushes ago. A tree whose keys arrive in order leaves more pages behind than it marks
  // finished (the neighbours a split links back, the runs of equal keys other keys passed),
  // and those kept the room of pages still in use: in a job of two million files the
  // version table's cache held 100 MB of them, while the file table's, whose name and hash
  // leaves take inserts all over, was held below what those need and trimmed itself 28
  // times; with them gone at each hold's end, 6 times. A leaf that such inserts reach is
  // rarely left alone that long.
  void drop_stale();
  // Writes the finished pages still changed, then drops every finished page.
  int write_finished();
  // Whether enough finished pages gathered, near the budget, for write_finished().
  bool sweep_due() const;
  static bool near_budget();
  // Forgets pages no longer cached or no longer finished from the list of finished pages.
  void compact_finished();
  // The changed cached pages one after another from `page` on, as many as one write takes.
  size_t dirty_run(size_t page) const;
  void prefetch_page(size_t page, fetch_step step) const;

  int fd_ = -1;
  uint64_t file_end_ = 0;
  uint32_t free_head_ = cdx::no_page;
  size_t budget_ = no_own_budget;
  size_t bytes_ = 0;
  size_t published_ = 0;  // bytes_ as the shared budget knows it
  // Pages read again after the cache let them go: since the last trim, and lately (halved
  // at each trim), as the shared budget knows it.
  size_t returns_ = 0;
  size_t need_ = 0;
  size_t dirty_count_ = 0;
  uint64_t clock_ = 0;
  uint64_t generation_ = 0;
  // One slot for each page of the file, filled while the page is cached: the memory a page
  // not cached takes is one pointer, however large the file grows.
  std::vector<std::unique_ptr<entry>> slots_;
  std::vector<std::unique_ptr<entry>> spare_;
  // The pages the cache let go of since it was last emptied, one bit each.
  std::vector<bool> let_go_;
  std::vector<uint8_t> write_buffer_;  // at most write_batch bytes
  std::vector<page_run> runs_;         // kept from write to write
  // Pages marked finished, some perhaps dropped or used again since; how many of them were
  // left after the last look, and whether pages were written since (those may go now).
  std::vector<uint32_t> finished_;
  size_t finished_looked_ = 0;
  bool written_ = false;
  // Pages changed since the last flush, one bit each, and how many bits are set (see
  // flush()); the list flush() makes of them, kept from flush to flush.
  std::vector<uint64_t> changed_;
  size_t changed_count_ = 0;
  std::vector<uint32_t> listed_;
  // clock_ at the end of each of the last stale_flushes flushes, oldest first.
  std::array<uint64_t, stale_flushes> flush_clocks_{};
};

}  // namespace qr::xbase
