// The decoded index pages of every open table share one budget: writers appending to several
// tables at once, and a reader seeking all over a large index, keep the total near it however
// many tables are open, and each table's rows and seeks stay right while pages go out and
// come back. Pages a tree is done with give their room up first, once written.

#include "platform/xbase/cdx_cache_budget.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/cdx_pages.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/indexed_table.h"
#include "platform/xbase/tag_cursor.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

using testing::temp_folder;

const std::vector<field_def> fields = {{"ID", field_type::numeric, 8},
                                       {"NAME", field_type::character, 120}};
const std::vector<tag_def> tags = {{"ID_TAG", "ID", true}, {"NAME_TAG", "UPPER(NAME)"}};

std::string name_for(uint32_t id) { return "name " + std::to_string(id * 7919u % 100003u); }

// Sets the shared budget for one test and puts the default back after it.
class CacheBudget : public ::testing::Test {
 protected:
  static constexpr size_t budget = 512u << 10;
  void SetUp() override { cdx_cache_budget::set(budget); }
  void TearDown() override { cdx_cache_budget::set(cdx_cache_budget::default_bytes); }
  // What the shared total may reach: the budget, one share more while a cache gives back what
  // it took beyond its share, and the steps in which caches report their sizes.
  static size_t bound(size_t caches) { return budget + budget / 2 + caches * (256u << 10); }

  // A cache of its own file holding one-key leaves, each changed and never written, until it
  // holds more than three quarters of a budget of `bytes` (its allowance is all of it: nothing
  // is trimmed for being over that). The leaf at offsets[i] holds key and record number i + 1.
  void fill_near(size_t bytes) {
    cdx_pages& pages = pages_;
    cdx_cache_budget::set(bytes);
    fd_.reset(::open((dir_ / "pages.cdx").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    ASSERT_TRUE(fd_.valid());
    pages.attach(fd_.get());
    pages.claim_end(cdx::header_size / cdx::page_size);
    while (pages.bytes() < bytes / 8 * 7) {
      uint32_t offset = 0;
      cdx::node* n = nullptr;
      ASSERT_EQ(pages.allocate(format, cdx::node_leaf, offset, n), code::success);
      const uint64_t key = offsets_.size() + 1;
      n->insert(0, cdx::key_view{reinterpret_cast<const uint8_t*>(&key), 8}, uint32_t(key));
      pages.mark_dirty(offset);
      offsets_.push_back(offset);
      nodes_.push_back(n);
    }
    ASSERT_GT(cdx_cache_budget::total(), bytes / 4 * 3);
    ASSERT_LE(pages.bytes(), pages.limit());
  }

  static constexpr cdx::key_format format{8, 0};
  temp_folder dir_;
  file_descriptor fd_;
  cdx_pages pages_;
  std::vector<uint32_t> offsets_;
  std::vector<cdx::node*> nodes_;
};

TEST_F(CacheBudget, TablesWrittenAtOnceShareTheBudget) {
  constexpr size_t table_count = 4;
  constexpr uint32_t rows = 16000;
  std::vector<std::unique_ptr<indexed_table>> tables;
  for (size_t i = 0; i < table_count; ++i) {
    tables.push_back(std::make_unique<indexed_table>());
    ASSERT_EQ(tables.back()->create(dir_ / ("t" + std::to_string(i) + ".dbf"), fields, tags),
              code::success);
    ASSERT_EQ(tables.back()->data().lock_all(), code::success);
  }
  size_t peak = 0;
  for (uint32_t id = 1; id <= rows; ++id) {
    for (auto& t : tables) {
      table& d = t->data();
      ASSERT_EQ(d.append_start(), code::success);
      ASSERT_EQ(d.set_integer("ID", id), code::success);
      ASSERT_EQ(d.set_text("NAME", name_for(id)), code::success);
      ASSERT_EQ(d.append(), code::success);
    }
    peak = std::max(peak, cdx_cache_budget::total());
  }
  EXPECT_LE(peak, bound(table_count));
  EXPECT_GT(peak, budget / 2);  // the budget is used, not merely kept under
  for (auto& t : tables) {
    ASSERT_EQ(t->data().unlock(), code::success);
    tag_cursor by_name(t->data(), t->index());
    ASSERT_EQ(by_name.select("NAME_TAG"), code::success);
    for (const uint32_t id : {1u, rows / 3, rows}) {
      SCOPED_TRACE(id);
      std::string upper = name_for(id);
      for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
      ASSERT_EQ(by_name.seek(upper), code::success);
      std::string name;
      ASSERT_EQ(t->data().get_text("NAME", name), code::success);
      EXPECT_EQ(name.substr(0, name.find_last_not_of(' ') + 1), name_for(id));
    }
    ASSERT_EQ(t->close(), code::success);
  }
  EXPECT_EQ(cdx_cache_budget::total(), 0u);  // closed handles hold nothing
}

TEST_F(CacheBudget, AReaderSeekingEverywhereStaysWithinTheBudget) {
  constexpr uint32_t rows = 40000;
  {
    indexed_table t;
    ASSERT_EQ(t.create(dir_ / "big.dbf", fields, tags), code::success);
    ASSERT_EQ(t.data().lock_all(), code::success);
    for (uint32_t id = 1; id <= rows; ++id) {
      ASSERT_EQ(t.data().append_start(), code::success);
      ASSERT_EQ(t.data().set_integer("ID", id), code::success);
      ASSERT_EQ(t.data().set_text("NAME", name_for(id)), code::success);
      ASSERT_EQ(t.data().append(), code::success);
    }
    ASSERT_EQ(t.data().unlock(), code::success);
  }
  cdx_cache_budget::set(256u << 10);
  indexed_table t;
  ASSERT_EQ(t.open(dir_ / "big.dbf", tags), code::success);
  tag_cursor by_id(t.data(), t.index());
  ASSERT_EQ(by_id.select("ID_TAG"), code::success);
  size_t peak = 0;
  for (uint32_t i = 0; i < rows; i += 7) {
    const uint32_t id = 1 + i * 7919u % rows;
    ASSERT_EQ(by_id.seek(double(id)), code::success);
    int64_t got = 0;
    ASSERT_EQ(t.data().get_integer("ID", got), code::success);
    ASSERT_EQ(got, int64_t(id));
    peak = std::max(peak, cdx_cache_budget::total());
  }
  EXPECT_LE(peak, (256u << 10) * 2 + (256u << 10));
}

TEST_F(CacheBudget, FinishedPagesGoOnceWrittenWhenTheBudgetIsNear) {
  fill_near(1u << 20);
  if (HasFatalFailure()) return;
  cdx_pages& pages = pages_;
  const std::vector<uint32_t>& offsets = offsets_;
  const std::vector<uint32_t> finished(offsets.begin(), offsets.begin() + 10);
  for (const uint32_t offset : finished) pages.set_finished(offset);
  cdx::node* again = nullptr;
  ASSERT_EQ(pages.load(finished[5], format, again), code::success);  // used again: unmarked

  // Written pages go; one changed again after the write stays until it is written again.
  ASSERT_EQ(pages.flush(), code::success);
  const uint64_t later = 1000;
  nodes_[7]->insert(1, cdx::key_view{reinterpret_cast<const uint8_t*>(&later), 8}, 1000);
  pages.mark_dirty(finished[7]);
  ASSERT_EQ(pages.trim(), code::success);
  for (size_t i = 0; i < finished.size(); ++i)
    EXPECT_EQ(pages.cached(finished[i], format) != nullptr, i == 5 || i == 7) << i;
  pages.set_finished(finished[7]);  // looked at just now
  ASSERT_EQ(pages.flush(), code::success);
  ASSERT_EQ(pages.trim(), code::success);
  EXPECT_EQ(pages.cached(finished[7], format), nullptr);
  EXPECT_NE(pages.cached(offsets[10], format), nullptr);  // never marked
  // What went is read back as it was written.
  cdx::node* n = nullptr;
  ASSERT_EQ(pages.load(finished[3], format, n), code::success);
  ASSERT_EQ(n->count(), 1u);
  EXPECT_EQ(n->recno(0), 4u);
  ASSERT_EQ(pages.load(finished[7], format, n), code::success);
  ASSERT_EQ(n->count(), 2u);
  EXPECT_EQ(n->recno(1), 1000u);
}

// Pages no use reached for several holds go at a hold's end near the budget, written or not
// marked finished (a tree leaves more of them behind than it marks); those in use stay, and
// what went reads back as it was written. Far from the budget every page stays.
TEST_F(CacheBudget, PagesLeftAloneForSeveralHoldsGoNearTheBudget) {
  for (const bool near : {true, false}) {
    SCOPED_TRACE(near ? "near the budget" : "far from it");
    pages_.clear();
    offsets_.clear();
    nodes_.clear();
    fill_near(1u << 20);
    if (HasFatalFailure()) return;
    if (!near) cdx_cache_budget::set(64u << 20);
    cdx_pages& pages = pages_;
    const std::vector<uint32_t> in_use(offsets_.begin(), offsets_.begin() + 5);
    // Each hold uses the same few pages and changes one, and ends with a flush.
    for (size_t hold = 0; hold <= cdx_pages::stale_flushes; ++hold) {
      for (const uint32_t offset : in_use) {
        cdx::node* n = nullptr;
        ASSERT_EQ(pages.load(offset, format, n), code::success);
      }
      cdx::node* changed = nullptr;
      ASSERT_EQ(pages.load(in_use[0], format, changed), code::success);
      const uint64_t key = 1000 + hold;
      changed->insert(changed->count(), cdx::key_view{reinterpret_cast<const uint8_t*>(&key), 8},
                      uint32_t(key));
      pages.mark_dirty(in_use[0]);
      ASSERT_EQ(pages.flush(), code::success);
    }
    for (const uint32_t offset : in_use) EXPECT_NE(pages.cached(offset, format), nullptr);
    for (size_t i = in_use.size(); i < offsets_.size(); i += 97)
      EXPECT_EQ(pages.cached(offsets_[i], format) == nullptr, near) << i;
    cdx::node* n = nullptr;
    ASSERT_EQ(pages.load(offsets_[10], format, n), code::success);
    ASSERT_EQ(n->count(), 1u);
    EXPECT_EQ(n->recno(0), 11u);
    ASSERT_EQ(pages.load(in_use[0], format, n), code::success);
    EXPECT_EQ(n->count(), 1u + cdx_pages::stale_flushes + 1);
  }
}

// Finished pages never written yet go too once many have gathered near the budget: written in
// one sweep (they change no more), and read back as they were.
TEST_F(CacheBudget, ManyFinishedPagesAreWrittenAndGoNearTheBudget) {
  fill_near(2u << 20);
  if (HasFatalFailure()) return;
  cdx_pages& pages = pages_;
  const std::vector<uint32_t>& offsets = offsets_;
  // Every other page is done with, more of them than a sweep waits for; one is used again.
  constexpr size_t marked = 3000;
  ASSERT_GT(offsets.size(), 2 * marked);
  for (size_t i = 0; i < marked; ++i) pages.set_finished(offsets[2 * i]);
  cdx::node* again = nullptr;
  ASSERT_EQ(pages.load(offsets[10], format, again), code::success);
  ASSERT_EQ(pages.trim(), code::success);
  for (size_t i = 0; i < 2 * marked; ++i)
    ASSERT_EQ(pages.cached(offsets[i], format) != nullptr, i % 2 == 1 || i == 10) << i;
  for (const size_t i : {size_t(0), size_t(2), 2 * marked - 2}) {
    cdx::node* n = nullptr;
    ASSERT_EQ(pages.load(offsets[i], format, n), code::success);
    ASSERT_EQ(n->count(), 1u);
    EXPECT_EQ(n->recno(0), i + 1);
  }
}

// Shares of the budget: even while no cache reads back pages it let go; a cache that keeps
// doing so gains room up to all but a floor; room nobody uses goes to whoever asks.
TEST(CacheBudgetShares, FollowWhatEachCacheReadsAgain) {
  constexpr size_t budget = 8u << 20, floor = budget / cdx_cache_budget::floor_parts;
  cdx_cache_budget::set(budget);
  struct cache {
    size_t bytes, need;
  };
  struct row {
    const char* what;
    cache a, b;
    size_t a_gets, b_gets;
  };
  const row rows[] = {
      {"neither reads again", {budget / 2, 0}, {budget / 2, 0}, budget / 2, budget / 2},
      {"both alike", {budget / 2, 500}, {budget / 2, 500}, budget / 2, budget / 2},
      {"one reads again", {budget / 2, 10000}, {budget / 2, 0}, budget - floor, budget / 2},
      {"the other shrank", {budget - floor, 10000}, {floor / 2, 0}, budget - floor / 2, floor},
      {"room unused", {budget / 8, 0}, {0, 0}, budget, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    cdx_cache_budget::report(0, r.a.bytes);
    cdx_cache_budget::report(0, r.b.bytes);
    cdx_cache_budget::report_need(0, r.a.need);
    cdx_cache_budget::report_need(0, r.b.need);
    EXPECT_NEAR(double(cdx_cache_budget::allowance(r.a.bytes, r.a.need)), double(r.a_gets),
                double(budget) / 1000);
    if (r.b.bytes > 0) {
      EXPECT_NEAR(double(cdx_cache_budget::allowance(r.b.bytes, r.b.need)), double(r.b_gets),
                  double(budget) / 1000);
    }
    cdx_cache_budget::report_need(r.a.need, 0);
    cdx_cache_budget::report_need(r.b.need, 0);
    cdx_cache_budget::report(r.a.bytes, 0);
    cdx_cache_budget::report(r.b.bytes, 0);
  }
  cdx_cache_budget::set(cdx_cache_budget::default_bytes);
  EXPECT_EQ(cdx_cache_budget::total(), 0u);
}

// More caches than floor parts: the floors shrink to even shares, so that the allowances of
// caches needing nothing still add up to the budget, and a needy one leaves each of the
// others its even share.
TEST(CacheBudgetShares, FloorsOfManyCachesFitTheBudget) {
  constexpr size_t budget = 8u << 20, caches = 4 * cdx_cache_budget::floor_parts;
  constexpr size_t even = budget / caches;
  cdx_cache_budget::set(budget);
  for (size_t i = 0; i < caches; ++i) cdx_cache_budget::report(0, even);
  EXPECT_EQ(cdx_cache_budget::allowance(even, 0), even);
  cdx_cache_budget::report_need(0, 10000);
  EXPECT_NEAR(double(cdx_cache_budget::allowance(even, 10000)), double(budget - even),
              double(budget) / 1000);
  EXPECT_EQ(cdx_cache_budget::allowance(even, 0), even);
  cdx_cache_budget::report_need(10000, 0);
  for (size_t i = 0; i < caches; ++i) cdx_cache_budget::report(even, 0);
  cdx_cache_budget::set(cdx_cache_budget::default_bytes);
  EXPECT_EQ(cdx_cache_budget::total(), 0u);
}

// Pages left behind go at three quarters of a small budget; a large one gives them no more
// room than finished_room, so that a job that never comes back to its pages does not grow
// with the budget.
TEST(CacheBudgetShares, FinishedPagesHaveNoMoreRoomUnderALargeBudget) {
  constexpr size_t mib = size_t(1) << 20;
  const struct {
    size_t budget, limit;
  } cases[] = {{8 * mib, 6 * mib},
               {96 * mib, 72 * mib},
               {cdx_cache_budget::default_bytes, cdx_cache_budget::finished_room},
               {1024 * mib, cdx_cache_budget::finished_room}};
  for (const auto& c : cases) {
    cdx_cache_budget::set(c.budget);
    EXPECT_EQ(cdx_cache_budget::finished_limit(), c.limit) << c.budget;
  }
  cdx_cache_budget::set(cdx_cache_budget::default_bytes);
}

// Two caches under one budget: one keeps coming back to the pages it lets go, as inserts in
// no order do; the other holds pages it never comes back to. The first takes the room of the
// second, the total stays within the budget, and what went is read back as it was.
TEST_F(CacheBudget, ACacheReadingItsPagesAgainTakesTheRoomOfOneThatDoesNot) {
  fill_near(8u << 20);  // the one that does not read again, filled first
  if (HasFatalFailure()) return;
  const size_t shared = cdx_cache_budget::get();
  file_descriptor fd(::open((dir_ / "busy.cdx").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  ASSERT_TRUE(fd.valid());
  cdx_pages busy;
  busy.attach(fd.get());
  busy.claim_end(cdx::header_size / cdx::page_size);
  std::vector<uint32_t> offsets;
  for (uint64_t key = 1; offsets.size() < 60000; ++key) {
    uint32_t offset = 0;
    cdx::node* n = nullptr;
    ASSERT_EQ(busy.allocate(format, cdx::node_leaf, offset, n), code::success);
    n->insert(0, cdx::key_view{reinterpret_cast<const uint8_t*>(&key), 8}, uint32_t(key));
    busy.mark_dirty(offset);
    offsets.push_back(offset);
    ASSERT_EQ(busy.trim(), code::success);
    ASSERT_EQ(pages_.trim(), code::success);
  }
  size_t peak = 0;
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < offsets.size(); i += 3) {
      cdx::node* n = nullptr;
      ASSERT_EQ(busy.load(offsets[i], format, n), code::success);
      ASSERT_EQ(n->count(), 1u);
      ASSERT_EQ(n->recno(0), i + 1);
      ASSERT_EQ(busy.trim(), code::success);
      ASSERT_EQ(pages_.trim(), code::success);
      peak = std::max(peak, cdx_cache_budget::total());
    }
  }
  EXPECT_GT(busy.limit(), shared / 4 * 3);
  EXPECT_LE(pages_.bytes(), shared / 4);
  // Within the budget, but for the steps in which the caches report their sizes.
  EXPECT_LE(peak, shared + 2 * (256u << 10));
  // The other cache's pages that went are read back as they were written.
  for (const size_t i : {size_t(0), offsets_.size() / 2, offsets_.size() - 1}) {
    cdx::node* n = nullptr;
    ASSERT_EQ(pages_.load(offsets_[i], format, n), code::success);
    ASSERT_EQ(n->count(), 1u);
    EXPECT_EQ(n->recno(0), i + 1);
  }
}

}  // namespace
}  // namespace qr::xbase
