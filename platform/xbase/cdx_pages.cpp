#include "platform/xbase/cdx_pages.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/xbase/byte_order.h"
#include "platform/xbase/cdx_cache_budget.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/file_io.h"

namespace qr::xbase {
namespace {

// The size a cache reports to the shared budget moves in steps of this much, so that the
// counter all threads share is touched now and then rather than on every change of a node.
constexpr size_t publish_step = 256u << 10;
// The list of finished pages is made short again once it has grown by this many past what
// was left at the last look.
constexpr size_t finished_slack = 1024;
// Changed pages are encoded and written on up to this many threads in all (the calling one
// among them) once a write takes at least this many pages: fewer would cost more to start
// than they save. The threads take slices of at most slice_pages pages each.
constexpr size_t max_writers = 3;
constexpr size_t least_pages_for_helpers = 1024;
constexpr size_t slice_pages = 64;
// Pages a long write changed all over a large file (the leaves of tags whose keys come in no
// order) lie a page or two apart. The kernel's cost of a write is mostly its own (entering,
// taking the file's lock, finding and marking its pages), hardly the bytes: a stretch of at
// most gather_pages pages holding at least one run of changed pages in every gather_density
// pages costs less read and written back whole, with its changed pages encoded in place,
// than written run by run. (At two million files a hold's end changed ~75k of the file
// table index's ~320k pages in ~53k runs.)
constexpr size_t gather_pages = 512;
constexpr size_t gather_density = 8;

size_t writer_cores() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

void cdx_pages::publish(size_t now) {
  const size_t moved = now > published_ ? now - published_ : published_ - now;
  if (moved < publish_step && (now == 0) == (published_ == 0)) return;
  cdx_cache_budget::report(published_, now);
  published_ = now;
}

void cdx_pages::publish_need(size_t now) {
  cdx_cache_budget::report_need(need_, now);
  need_ = now;
}

size_t cdx_pages::limit() const {
  return std::min(budget_, cdx_cache_budget::allowance(published_, need_));
}

void cdx_pages::charge(entry& e) {
  const size_t now = footprint(e);
  bytes_ = bytes_ - std::min(bytes_, e.charged) + now;
  e.charged = now;
  publish(bytes_);
}

int cdx_pages::refresh_size() { return file_size(fd_, file_end_); }

int cdx_pages::read_page(uint64_t offset, uint8_t* page, size_t size) const {
  return read_exact(fd_, page, size, offset);
}

int cdx_pages::write_page(uint64_t offset, const uint8_t* page, size_t size) {
  int rc = write_at(fd_, page, size, offset);
  if (rc == code::success && offset + size > file_end_) file_end_ = offset + size;
  return rc;
}

uint32_t cdx_pages::claim_end(size_t count) {
  const uint64_t at = (file_end_ + cdx::page_size - 1) / cdx::page_size * cdx::page_size;
  file_end_ = at + count * cdx::page_size;
  return uint32_t(at);
}

cdx_pages::entry& cdx_pages::slot(uint32_t offset) {
  const size_t page = offset / cdx::page_size;
  if (page >= slots_.size()) slots_.resize(std::max(page + 1, slots_.size() + slots_.size() / 2));
  std::unique_ptr<entry>& e = slots_[page];
  if (!e && !spare_.empty()) {
    e = std::move(spare_.back());
    spare_.pop_back();
  }
  if (!e) e = std::make_unique<entry>();
  return *e;
}

int cdx_pages::read_node(uint32_t offset, const cdx::key_format& f, cdx::node& into) const {
  if (find(offset) != nullptr) return code::err_corrupt;  // one page reached as two tags' node
  if (offset % cdx::page_size != 0 || offset < cdx::header_size ||
      offset + uint64_t(cdx::page_size) > file_end_)
    return code::err_corrupt;
  uint8_t page[cdx::page_size];
  int rc = read_page(offset, page, sizeof page);
  return rc == code::success
             ? cdx::decode_node(std::span<const uint8_t, cdx::page_size>(page), f, file_end_, into)
             : rc;
}

int cdx_pages::load_slow(uint32_t offset, const cdx::key_format& f, cdx::node*& out) {
  out = nullptr;
  if (find(offset) != nullptr) return code::err_corrupt;  // one page reached as two tags' node
  // Read into the slot itself, in the room a spare entry kept from the node it held before;
  // the slot stays empty when the page is unreadable.
  entry& e = slot(offset);
  int rc = read_node(offset, f, e.node);
  if (rc != code::success) return rc;
  const size_t page = offset / cdx::page_size;
  if (page < let_go_.size() && let_go_[page]) ++returns_;
  e.present = true;
  e.dirty = false;
  e.finished = false;
  e.used = ++clock_;
  charge(e);
  out = &e.node;
  return code::success;
}

int cdx_pages::peek(uint32_t offset, const cdx::key_format& f, cdx::node& scratch,
                    const cdx::node*& out) {
  out = cached(offset, f);
  if (out != nullptr) return code::success;
  int rc = read_node(offset, f, scratch);
  if (rc == code::success) out = &scratch;
  return rc;
}

void cdx_pages::mark_changed(entry& e, uint32_t offset) {
  if (!e.dirty) {
    e.dirty = true;
    ++dirty_count_;
    note_changed(offset);
  }
  charge(e);
}

void cdx_pages::note_changed(uint32_t offset) {
  const size_t page = offset / cdx::page_size;
  if (page / 64 >= changed_.size())
    changed_.resize(std::max(page / 64 + 1, changed_.size() + changed_.size() / 2));
  uint64_t& word = changed_[page / 64];
  const uint64_t bit = uint64_t(1) << (page % 64);
  if ((word & bit) == 0) ++changed_count_;
  word |= bit;
}

int cdx_pages::allocate(const cdx::key_format& f, uint16_t attributes, uint32_t& offset,
                        cdx::node*& out) {
  if (free_head_ != cdx::no_page) {
    uint8_t next[4];
    if (free_head_ % cdx::page_size != 0 || free_head_ < cdx::header_size ||
        free_head_ + uint64_t(cdx::page_size) > file_end_ || find(free_head_) != nullptr)
      return code::err_corrupt;
    int rc = read_page(free_head_, next, sizeof next);
    if (rc != code::success) return rc;
    offset = free_head_;
    free_head_ = load_le32(next);
  } else {
    if (file_end_ + cdx::page_size > UINT32_MAX) return code::err_overflow;
    offset = claim_end(1);
  }
  entry& e = slot(offset);
  e.node.clear(f, attributes);  // a spare's room serves the new node
  e.present = true;
  e.dirty = true;
  e.finished = false;
  e.used = ++clock_;
  ++dirty_count_;
  note_changed(offset);
  charge(e);
  out = &e.node;
  return code::success;
}

void cdx_pages::drop(size_t page) {
  std::unique_ptr<entry> owned = std::move(slots_[page]);
  entry& e = *owned;
  if (e.dirty) --dirty_count_;
  bytes_ -= std::min(bytes_, e.charged);
  e.charged = 0;
  publish(bytes_);
  e.present = e.dirty = false;
  if (page >= let_go_.size()) let_go_.resize(slots_.size());
  let_go_[page] = true;
  // A spare keeps its node's room for the next page read into it (its bytes were counted
  // out of the budget above; the spares are few).
  e.node.clear(cdx::key_format{}, cdx::node_leaf);
  if (spare_.size() < spare_limit) spare_.push_back(std::move(owned));
}

int cdx_pages::release(uint32_t offset) {
  if (find(offset) != nullptr) drop(offset / cdx::page_size);
  ++generation_;
  uint8_t page[cdx::page_size] = {};
  store_le32(page, free_head_);
  int rc = write_page(offset, page, sizeof page);
  if (rc == code::success) free_head_ = offset;
  return rc;
}

size_t cdx_pages::dirty_run(size_t page) const {
  const size_t run_limit = write_batch / cdx::page_size;
  size_t n = 0;
  for (const entry* e; n < run_limit && (e = at_page(page + n)) != nullptr && e->dirty;) ++n;
  return n;
}

void cdx_pages::prefetch_page(size_t page, fetch_step step) const {
  if (page >= slots_.size()) return;
  if (step == fetch_step::slot) {
    __builtin_prefetch(&slots_[page]);
    return;
  }
  const entry* e = slots_[page].get();
  if (e == nullptr) return;
  if (step == fetch_step::entry) {
    // The node's own fields, read to find what it holds, reach into the entry's second line.
    __builtin_prefetch(e);
    __builtin_prefetch(reinterpret_cast<const char*>(e) + 64);
  } else if (e->present) {
    e->node.prefetch();
  }
}

void cdx_pages::set_finished(uint32_t offset) {
  entry* e = find(offset);
  if (e == nullptr) return;
  e->finished = true;
  finished_.push_back(uint32_t(offset / cdx::page_size));
  // Entries for pages dropped or used again are kept until the list has doubled.
  if (finished_.size() >= 2 * finished_looked_ + finished_slack) compact_finished();
}

void cdx_pages::compact_finished() {
  size_t kept = 0;
  for (const uint32_t page : finished_) {
    const entry* e = at_page(page);
    if (e != nullptr && e->finished) finished_[kept++] = page;
  }
  finished_.resize(kept);
  finished_looked_ = kept;
}

int cdx_pages::flush() {
  written_ = true;
  // In file order, neighbours in one write, so that the writes go out as one sweep. Every
  // page changed since the last flush is listed (some written or dropped since), read off
  // its bit in file order: neither are all cached pages looked at nor the pages a hold
  // changed in no order sorted.
  if (changed_count_ == 0) return code::success;
  listed_.clear();
  listed_.reserve(changed_count_);
  for (size_t w = 0; w < changed_.size(); ++w)
    for (uint64_t bits = changed_[w]; bits != 0; bits &= bits - 1)
      listed_.push_back(uint32_t(w * 64 + size_t(std::countr_zero(bits))));
  const int rc = write_listed(listed_);
  if (rc == code::success) {
    std::fill(changed_.begin(), changed_.end(), uint64_t(0));
    changed_count_ = 0;
    if (near_budget()) drop_stale();
    std::copy(flush_clocks_.begin() + 1, flush_clocks_.end(), flush_clocks_.begin());
    flush_clocks_.back() = clock_;
  }
  return rc;
}

void cdx_pages::drop_stale() {
  const uint64_t since = flush_clocks_.front();
  if (since == 0) return;  // fewer flushes than that so far
  constexpr size_t scan_ahead = 16;
  for (size_t page = 0; page < slots_.size(); ++page) {
    if (page + scan_ahead < slots_.size()) prefetch_page(page + scan_ahead, fetch_step::entry);
    const entry* e = at_page(page);
    if (e != nullptr && !e->dirty && e->used <= since) drop(page);
  }
}

int cdx_pages::write_listed(std::span<const uint32_t> pages) {
  // Pages changed by inserts in no order lie all over the cache: the entries of the next few
  // are fetched from memory while one is looked at, rather than each when its turn comes.
  constexpr size_t entry_ahead = 8;
  runs_.clear();
  size_t covered = 0;  // pages before this one are in a run
  size_t total = 0;
  for (size_t k = 0; k < pages.size(); ++k) {
    if (k + entry_ahead < pages.size()) prefetch_page(pages[k + entry_ahead], fetch_step::entry);
    const size_t page = pages[k];
    if (page < covered) continue;
    const size_t n = dirty_run(page);
    if (n == 0) continue;
    runs_.push_back({uint32_t(page), uint32_t(n)});
    covered = page + n;
    total += n;
  }
  // Each page encodes on its own and lands in a place of its own, so neither the order of the
  // encodings nor that of the writes changes the bytes: a long list (the pages a hold of
  // inserts in no order changed, mostly one page to a write) is encoded and written on
  // helper threads beside this one. Writes to one file take turns only for the copy into
  // the file's pages; entering the kernel and finding the page, most of a small write's
  // cost, go side by side.
  const size_t helpers_wanted = std::min(max_writers, writer_cores()) - 1;
  if (total < least_pages_for_helpers || helpers_wanted == 0) {
    size_t written = 0;
    const int rc = write_runs(runs_, write_buffer_, written);
    runs_written(std::span(runs_).first(written));
    return rc;
  }
  return write_beside_helpers(helpers_wanted);
}

int cdx_pages::write_beside_helpers(size_t helpers_wanted) {
  // Runs cut to at most slice_pages pages. Where they lie close, a stretch of them is one
  // slice written whole (write_gathered); elsewhere they are taken together into slices of at
  // most slice_pages pages. Each thread takes the next slice not taken, encodes it into a
  // buffer of its own and writes it. Slices are taken in file order, so that the writes
  // still sweep the file.
  std::vector<page_run> pieces;
  pieces.reserve(runs_.size());
  for (page_run run : runs_) {
    for (; run.count > slice_pages; run.first += slice_pages, run.count -= slice_pages)
      pieces.push_back({run.first, uint32_t(slice_pages)});
    pieces.push_back(run);
  }
  std::vector<slice> slices;
  const auto end_of = [&](size_t r) { return size_t(pieces[r].first) + pieces[r].count; };
  for (size_t r = 0; r < pieces.size();) {
    size_t e = r + 1;  // the pieces from r that one stretch of gather_pages takes
    while (e < pieces.size() && end_of(e) - pieces[r].first <= gather_pages) ++e;
    const std::span<const page_run> stretch = std::span<const page_run>(pieces).subspan(r, e - r);
    if (stretch.size() > 1 && stretch.size() * gather_density >= end_of(e - 1) - pieces[r].first) {
      slices.push_back({stretch, true});
      r = e;
      continue;
    }
    // Not close enough: the pieces up to the next stretch that may be, a slice at a time.
    e = r;
    for (size_t pages = 0; e < pieces.size() && pages + pieces[e].count <= slice_pages; ++e)
      pages += pieces[e].count;
    slices.push_back({std::span<const page_run>(pieces).subspan(r, e - r), false});
    r = e;
  }
  const size_t count = slices.size();
  // For each slice, what its write gave and how many of its runs went out; a slice no thread
  // took keeps none written. Once a write failed no thread takes another slice, while those
  // taken already are finished: every slice before the one that failed is written.
  std::vector<int> results(count, code::success);
  std::vector<size_t> written(count, 0);
  std::atomic<size_t> claimed{0};
  std::atomic<bool> failed{false};
  // Made here: the helpers allocate nothing (a run or a stretch of a slice fits its buffer).
  std::vector<std::vector<uint8_t>> buffers(helpers_wanted + 1);
  for (std::vector<uint8_t>& b : buffers) b.resize(gather_pages * cdx::page_size);
  const auto write_slices = [&](std::vector<uint8_t>& buffer) {
    while (!failed.load(std::memory_order_acquire)) {
      const size_t at = claimed.fetch_add(1, std::memory_order_relaxed);
      if (at >= count) return;
      const slice& sl = slices[at];
      results[at] = sl.gathered ? write_gathered(sl.runs, buffer, written[at])
                                : write_runs(sl.runs, buffer, written[at]);
      if (results[at] != code::success) failed.store(true, std::memory_order_release);
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(helpers_wanted);
  try {
    while (helpers.size() < helpers_wanted)
      helpers.emplace_back(write_slices, std::ref(buffers[helpers.size() + 1]));
  } catch (const std::system_error&) {
    // Fewer helpers; with none, this thread writes every slice.
  }
  write_slices(buffers[0]);
  for (std::thread& helper : helpers) helper.join();
  int rc = code::success;
  for (size_t at = 0; at < count; ++at) {
    runs_written(slices[at].runs.first(written[at]));
    if (rc == code::success) rc = results[at];
  }
  return rc;
}

void cdx_pages::prefetch_runs(std::span<const page_run> runs, size_t r) const {
  // The nodes of the runs a few on are fetched from memory while one is encoded.
  constexpr size_t entry_ahead = 4, node_ahead = 2;
  if (r + entry_ahead < runs.size()) prefetch_page(runs[r + entry_ahead].first, fetch_step::entry);
  if (r + node_ahead < runs.size()) prefetch_page(runs[r + node_ahead].first, fetch_step::node);
}

int cdx_pages::write_runs(std::span<const page_run> runs, std::vector<uint8_t>& buffer,
                          size_t& written) const {
  written = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    prefetch_runs(runs, r);
    const page_run run = runs[r];
    if (buffer.size() < run.count * cdx::page_size) buffer.resize(run.count * cdx::page_size);
    int rc = encode_run(run, std::span(buffer).first(run.count * cdx::page_size));
    if (rc != code::success) return rc;
    rc = write_at(fd_, buffer.data(), run.count * cdx::page_size,
                  uint64_t(run.first) * cdx::page_size);
    if (rc != code::success) return rc;
    written = r + 1;
  }
  return code::success;
}

int cdx_pages::write_gathered(std::span<const page_run> runs, std::vector<uint8_t>& buffer,
                              size_t& written) const {
  written = 0;
  const size_t first = runs.front().first;
  const size_t bytes = (size_t(runs.back().first) + runs.back().count - first) * cdx::page_size;
  if (buffer.size() < bytes) buffer.resize(bytes);
  // The pages between the runs are read rather than taken from the cache: a page cached
  // unchanged holds what the file holds, and most of them are not cached. Past the file's end
  // (pages claimed, not written yet) the stretch reads as a gap in a file does: zeros. Nobody
  // else writes the file meanwhile (its owner holds the lock; the other writers of this write
  // have stretches of their own), so what is written back is what was read.
  size_t got = 0;
  if (read_at(fd_, buffer.data(), bytes, uint64_t(first) * cdx::page_size, got) != code::success)
    return write_runs(runs, buffer, written);  // the runs alone, as if never gathered
  std::fill(buffer.begin() + ptrdiff_t(got), buffer.begin() + ptrdiff_t(bytes), uint8_t(0));
  for (size_t r = 0; r < runs.size(); ++r) {
    prefetch_runs(runs, r);
    const page_run run = runs[r];
    const int rc = encode_run(run, std::span(buffer).subspan((run.first - first) * cdx::page_size,
                                                             run.count * cdx::page_size));
    if (rc != code::success) return rc;
  }
  const int rc = write_at(fd_, buffer.data(), bytes, uint64_t(first) * cdx::page_size);
  if (rc == code::success) written = runs.size();
  return rc;
}

int cdx_pages::encode_run(page_run run, std::span<uint8_t> out) const {
  for (size_t i = 0; i < run.count; ++i) {
    const entry& e = *at_page(run.first + i);
    const int rc = cdx::encode_node(
        e.node, e.node.format(),
        std::span<uint8_t, cdx::page_size>(out.data() + i * cdx::page_size, cdx::page_size));
    if (rc != code::success) return rc;
  }
  return code::success;
}

void cdx_pages::runs_written(std::span<const page_run> runs) {
  for (const page_run run : runs) {
    file_end_ = std::max(file_end_, uint64_t(run.first + run.count) * cdx::page_size);
    for (size_t i = 0; i < run.count; ++i) {
      entry& e = *at_page(run.first + i);
      if (e.dirty) {
        e.dirty = false;
        --dirty_count_;
      }
    }
  }
}

bool cdx_pages::near_budget() {
  return cdx_cache_budget::total() > cdx_cache_budget::finished_limit();
}

bool cdx_pages::sweep_due() const {
  return !finished_.empty() && finished_.size() >= finished_looked_ + finished_slack &&
         near_budget();
}

bool cdx_pages::trim_writes() const { return bytes_ > limit() || sweep_due(); }

int cdx_pages::trim() {
  const size_t limit = this->limit();
  if (bytes_ > limit) return trim_oldest(limit);
  // Finished pages go once the caches of the process together come near the budget
  // (cdx_cache_budget::finished_limit()): those written since they were marked at once, and
  // those still changed as soon as enough of them gathered for a write of their own (a write
  // never wasted: they do not change again), so that the room they take goes to pages in use
  // before the oldest of those must go.
  if (sweep_due()) return write_finished();
  if (written_ && !finished_.empty() && near_budget()) drop_finished();
  return code::success;
}

int cdx_pages::write_finished() {
  std::vector<uint32_t> changed;
  for (const uint32_t page : finished_) {
    const entry* e = at_page(page);
    if (e != nullptr && e->finished && e->dirty) changed.push_back(page);
  }
  std::sort(changed.begin(), changed.end());
  const int rc = write_listed(changed);
  if (rc != code::success) return rc;
  drop_finished();
  return code::success;
}

// Drops the finished pages that are written; those still changed wait for their write (at
// the end of the lock, as the oldest when this cache is over its allowance, or once enough
// of them gathered).
void cdx_pages::drop_finished() {
  size_t kept = 0;
  for (const uint32_t page : finished_) {
    const entry* e = at_page(page);
    if (e == nullptr || !e->finished) continue;
    if (e->dirty)
      finished_[kept++] = page;
    else
      drop(page);
  }
  finished_.resize(kept);
  finished_looked_ = kept;
  written_ = false;
}

int cdx_pages::trim_oldest(size_t limit) {
  publish_need(need_ / 2 + returns_);
  returns_ = 0;
  std::vector<std::pair<uint64_t, size_t>> by_age;
  const size_t pages = slots_.size();
  // Each entry lies somewhere else in memory: those a few slots on are fetched meanwhile.
  constexpr size_t scan_ahead = 16;
  for (size_t page = 0; page < pages; ++page) {
    if (page + scan_ahead < pages) prefetch_page(page + scan_ahead, fetch_step::entry);
    if (const entry* e = at_page(page)) by_age.emplace_back(e->finished ? 0 : e->used, page);
  }
  // Finished pages go first, then the oldest, down to three quarters so that trimming is
  // rare: as many as their average size says, more while that falls short. Only the oldest
  // are told apart from the rest, not put in order: a big cache holds a great many pages.
  const size_t target = limit / 4 * 3;
  const size_t need = bytes_ > target ? bytes_ - target : 0;
  const size_t average = std::max<size_t>(bytes_ / std::max<size_t>(by_age.size(), 1), 1);
  size_t taken = 0, freed = 0;
  while (freed < need && taken < by_age.size()) {
    const size_t more = std::min(by_age.size() - taken, (need - freed) / average + 1);
    std::nth_element(by_age.begin() + taken, by_age.begin() + taken + more - 1, by_age.end());
    for (size_t i = taken; i < taken + more; ++i) freed += at_page(by_age[i].second)->charged;
    taken += more;
  }
  std::vector<uint32_t> victims;
  victims.reserve(taken);
  for (size_t i = 0; i < taken; ++i) victims.push_back(uint32_t(by_age[i].second));
  // Those changed go out in file order, each with the changed pages that follow it, in one
  // write: pages made in the same stretch of appends lie side by side and age together.
  std::sort(victims.begin(), victims.end());
  int rc = write_listed(victims);
  if (rc != code::success) return rc;
  written_ = true;  // some finished pages among the neighbours written may go now
  for (const size_t page : victims) drop(page);
  return code::success;
}

void cdx_pages::clear() {
  slots_.clear();
  let_go_.clear();
  returns_ = 0;
  publish_need(0);
  spare_.clear();
  write_buffer_ = {};
  runs_ = {};
  finished_.clear();
  finished_looked_ = 0;
  changed_ = {};
  changed_count_ = 0;
  listed_ = {};
  written_ = false;
  flush_clocks_ = {};
  bytes_ = 0;
  publish(0);
  dirty_count_ = 0;
  ++generation_;
}

}  // namespace qr::xbase
