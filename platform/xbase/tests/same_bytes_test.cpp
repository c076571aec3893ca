// A fixed run of appends, key updates and deletions on a table shaped like the per-job file
// table (nine tags, a memo per row) gives files whose bytes are pinned here by digest: the
// table, its index and its memo file must come out exactly the same whatever the engine does
// to be faster or smaller in memory, and whatever the index cache's budget (pages written
// back early and read again must land where they would have).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "platform/xbase/codes.h"
#include "platform/xbase/dbf_format.h"
#include "platform/xbase/indexed_table.h"
#include "platform/xbase/tests/system_tables.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

using testing::read_bytes;
using testing::system_table;
using testing::temp_folder;

// FNV-1a, enough to tell files apart.
uint64_t digest(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (const uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

std::string hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// Runs after each row is appended, with the row's number and HASH.
using after_append_step = std::function<void(uint32_t recno, uint32_t hash)>;

// Keys in no order (names, hashes), in order (identifiers) and repeated (flags).
int append_rows(table& d, uint32_t first, uint32_t count, uint32_t& seed,
                const after_append_step& after = {}) {
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
  for (uint32_t i = first; i < first + count; ++i) {
    const std::string name = "file" + std::to_string(next() % 100000) + ".dat";
    const uint32_t hash = next();
    int rc;
    if ((rc = d.append_start()) != code::success ||
        (rc = d.set_integer("FILE_ID", i)) != code::success ||
        (rc = d.set_text("FILE_PTH", "C:\\data\\folder" + std::to_string(i / 50) + "\\" + name)) !=
            code::success ||
        (rc = d.set_integer("HASH", hash)) != code::success ||
        (rc = d.set_integer("MAX_FILEID", i % 1000 == 0 ? 1 : 0)) != code::success ||
        (rc = d.set_text("FILE_NAME", name)) != code::success ||
        (rc = d.set_integer("FILE_TYPE", next() % 8 == 0 ? 4 : 0)) != code::success ||
        (rc = d.set_integer("FILE_IND", next() % 10 == 0 ? 0 : 1)) != code::success ||
        (rc = d.append()) != code::success)
      return rc;
    if (after) after(d.recno(), hash);
  }
  return code::success;
}

// Renames every seventh row and deletes every thirteenth.
int change_rows(table& d, uint32_t rows) {
  for (uint32_t r = 7; r <= rows; r += 7) {
    int rc;
    if ((rc = d.go(r)) != code::success ||
        (rc = d.set_text("FILE_NAME", "renamed" + std::to_string(r * 31 % 977))) !=
            code::success ||
        (rc = d.set_integer("SORT_IND", 1)) != code::success || (rc = d.flush()) != code::success)
      return rc;
  }
  for (uint32_t r = 13; r <= rows; r += 13) {
    int rc;
    if ((rc = d.go(r)) != code::success || (rc = d.delete_row()) != code::success ||
        (rc = d.flush()) != code::success)
      return rc;
  }
  return code::success;
}

struct file_digests {
  std::string table, index, memo;
};

// Looks up each row's hash as it is appended, as the selection tables do before each row
// they add: the row just appended is among the rows found, in record order.
void look_up_each_hash(compound_index& index, uint32_t recno, uint32_t hash) {
  const int tag = index.find_tag("BF_HASH");
  value v;
  v.type = value_type::numeric;
  v.number = double(hash);
  std::string key;
  ASSERT_EQ(index.key_of(tag, v, false, key), code::success);
  const std::string after = key + '\0';
  std::vector<uint32_t> rows;
  ASSERT_EQ(index.range(tag, key, 0, &after, rows), code::success);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  EXPECT_NE(std::find(rows.begin(), rows.end(), recno), rows.end()) << recno;
}

// Runs the fixed workload in `dir` with the given index cache budget (0: the default), with
// a lookup of each hash appended under the lock when `look_up` is set.
file_digests run_workload(const temp_folder& dir, size_t budget, bool look_up = false) {
  const auto& def = system_table("BKPFILES.DBF");
  indexed_table t;
  EXPECT_EQ(t.create(dir / def.file, def.fields, def.tags), code::success);
  if (budget != 0) t.index().set_cache_budget(budget);
  table& d = t.data();
  uint32_t seed = 1;
  // Two runs under the lock, one without, then changes under the lock.
  for (const auto& [first, count, locked] :
       {std::tuple{1u, 9000u, true}, std::tuple{9001u, 300u, false},
        std::tuple{9301u, 6000u, true}}) {
    if (locked) {
      EXPECT_EQ(d.lock_all(), code::success);
    }
    after_append_step after;
    if (look_up && locked)
      after = [&](uint32_t recno, uint32_t hash) { look_up_each_hash(t.index(), recno, hash); };
    EXPECT_EQ(append_rows(d, first, count, seed, after), code::success);
    if (locked) {
      EXPECT_EQ(d.unlock(), code::success);
    }
  }
  EXPECT_EQ(d.lock_all(), code::success);
  EXPECT_EQ(change_rows(d, 15300), code::success);
  EXPECT_EQ(d.unlock(), code::success);
  EXPECT_EQ(t.close(), code::success);

  std::vector<uint8_t> dbf = read_bytes(dir / def.file);
  // The date of the last change is today's.
  for (size_t i = dbf::at::update_date; i < dbf::at::update_date + 3 && i < dbf.size(); ++i)
    dbf[i] = 0;
  return {hex(digest(dbf)), hex(digest(read_bytes(dir / "BKPFILES.CDX"))),
          hex(digest(read_bytes(dir / "BKPFILES.FPT")))};
}

// Lookups between appends (rows still pending their entries) change no byte either.
TEST(SameBytes, AFixedWorkloadWritesTheFilesItAlwaysWrote) {
  for (const bool look_up : {false, true}) {
    for (const size_t budget : {size_t(0), size_t(48 * 1024)}) {
      SCOPED_TRACE("cache budget " + std::to_string(budget) + (look_up ? ", lookups" : ""));
      temp_folder dir;
      const file_digests got = run_workload(dir, budget, look_up);
      EXPECT_EQ(got.table, "f5f7ff97b5cdbf31");
      EXPECT_EQ(got.index, "c1f9667ead6272c5");
      EXPECT_EQ(got.memo, "6204d84dfb2cade2");
    }
  }
}

}  // namespace
}  // namespace qr::xbase
