// Thousands of changed index pages written at once (what a run of inserts in no order leaves
// under one lock) are encoded and written on helper threads beside the calling one: every
// page, alone or in a long stretch of neighbours, lands as its node encodes; pages left alone
// between changed ones keep their bytes, also where the stretch written reaches past the
// file's end; and a write that fails part-way reports it and leaves the pages it did not
// reach changed, to be written by the next flush.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/xbase/cdx_pages.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

constexpr cdx::key_format format{8, 0};
constexpr uint32_t leaf_count = 6000;

class PageWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_.reset(::open((dir_ / "pages.cdx").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    ASSERT_TRUE(fd_.valid());
    pages_.attach(fd_.get());
    pages_.claim_end(cdx::header_size / cdx::page_size);
  }

  // Leaves holding key i + 1 at offsets_[i], all changed.
  void make_leaves() {
    for (uint32_t i = 0; i < leaf_count; ++i) {
      uint32_t offset = 0;
      cdx::node* n = nullptr;
      ASSERT_EQ(pages_.allocate(format, cdx::node_leaf, offset, n), code::success);
      add_key(*n, i + 1);
      pages_.mark_dirty(offset);
      offsets_.push_back(offset);
    }
  }

  static void add_key(cdx::node& n, uint64_t key) {
    n.insert(n.count(), cdx::key_view{reinterpret_cast<const uint8_t*>(&key), 8}, uint32_t(key));
  }

  // Changes every leaf but each third (the changed ones in pairs between unchanged ones),
  // and all of the last thousand (a stretch longer than one write takes).
  void change_most() {
    for (uint32_t i = 0; i < leaf_count; ++i) {
      if (i % 3 == 0 && i + 1000 < leaf_count) continue;
      cdx::node* n = pages_.cached(offsets_[i], format);
      ASSERT_NE(n, nullptr);
      add_key(*n, leaf_count + i + 1);
      pages_.mark_dirty(offsets_[i]);
    }
  }

  // Whether the file holds leaf i as its cached node encodes.
  ::testing::AssertionResult landed(uint32_t i) {
    std::array<uint8_t, cdx::page_size> expected{}, stored{};
    cdx::node* n = pages_.cached(offsets_[i], format);
    if (n == nullptr) return ::testing::AssertionFailure() << "leaf " << i << " not cached";
    if (cdx::encode_node(*n, format, expected) != code::success ||
        read_exact(fd_.get(), stored.data(), stored.size(), offsets_[i]) != code::success)
      return ::testing::AssertionFailure() << "leaf " << i << " not encoded or read";
    if (stored != expected) return ::testing::AssertionFailure() << "leaf " << i << " differs";
    return ::testing::AssertionSuccess();
  }

  testing::temp_folder dir_;
  file_descriptor fd_;
  cdx_pages pages_;
  std::vector<uint32_t> offsets_;
};

TEST_F(PageWrites, EveryChangedPageLandsAsItsNodeEncodes) {
  make_leaves();
  ASSERT_EQ(pages_.flush(), code::success);  // all new: one stretch
  EXPECT_FALSE(pages_.dirty());
  for (uint32_t i = 0; i < leaf_count; ++i) ASSERT_TRUE(landed(i));
  change_most();
  ASSERT_EQ(pages_.flush(), code::success);  // in pairs, then one stretch
  EXPECT_FALSE(pages_.dirty());
  for (uint32_t i = 0; i < leaf_count; ++i) ASSERT_TRUE(landed(i));
}

TEST_F(PageWrites, PagesClaimedAndNotWrittenBetweenChangedOnesStayEmpty) {
  make_leaves();
  ASSERT_EQ(pages_.flush(), code::success);
  // New leaves past the file's end, each after a page claimed and never written: the write
  // covers them together, and the claimed pages must read as the gaps they are.
  std::vector<uint32_t> gaps;
  for (uint32_t i = 0; i < 2000; ++i) {
    gaps.push_back(pages_.claim_end(1));
    uint32_t offset = 0;
    cdx::node* n = nullptr;
    ASSERT_EQ(pages_.allocate(format, cdx::node_leaf, offset, n), code::success);
    add_key(*n, leaf_count + i + 1);
    pages_.mark_dirty(offset);
    offsets_.push_back(offset);
  }
  change_most();
  ASSERT_EQ(pages_.flush(), code::success);
  for (uint32_t i = 0; i < offsets_.size(); ++i) ASSERT_TRUE(landed(i));
  const std::array<uint8_t, cdx::page_size> zeros{};
  std::array<uint8_t, cdx::page_size> stored{};
  for (const uint32_t gap : gaps) {
    ASSERT_EQ(read_exact(fd_.get(), stored.data(), stored.size(), gap), code::success);
    ASSERT_EQ(stored, zeros) << "page at " << gap;
  }
  uint64_t size = 0;
  ASSERT_EQ(file_size(fd_.get(), size), code::success);
  EXPECT_EQ(size, uint64_t(offsets_.back()) + cdx::page_size);
}

TEST_F(PageWrites, AFailedWriteLeavesThePagesItDidNotReachChanged) {
  make_leaves();
  ASSERT_EQ(pages_.flush(), code::success);
  change_most();
  // A child whose writes may not reach the last quarter of the leaves writes them.
  const uint64_t cap = offsets_[leaf_count / 4 * 3];
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{cap, cap};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(11);
    if (pages_.flush() != code::err_write) ::_exit(12);
    if (!pages_.dirty()) ::_exit(13);
    // The leaves before the cap are all written; without the cap the next flush writes the
    // rest (a child may raise its own hard limit only as root: it leaves that part out).
    for (uint32_t i = 0; offsets_[i] + cdx::page_size <= cap; ++i)
      if (!landed(i)) ::_exit(14);
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(0);
    if (pages_.flush() != code::success || pages_.dirty()) ::_exit(15);
    for (uint32_t i = 0; i < leaf_count; ++i)
      if (!landed(i)) ::_exit(16);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qr::xbase
