// The structural index: every tag of the system's tables, unique refusals, seeks and tag order
// after random appends, updates, deletions, recalls and packs (against a plain model), and
// indexes that are missing, damaged or behind their table.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"
#include "platform/xbase/table_files.h"
#include "platform/xbase/tag_cursor.h"
#include "platform/xbase/tests/system_tables.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

using testing::system_table;
using testing::system_tables;
using testing::temp_folder;
using testing::text_of;

// The record numbers of a tag, in tag order.
std::vector<uint32_t> tag_order(compound_index& index, int tag) {
  std::vector<uint32_t> out;
  std::string key;
  uint32_t recno = 0;
  int rc = index.first(tag, key, recno);
  while (rc == code::success) {
    out.push_back(recno);
    rc = index.step(tag, true, key, recno);
  }
  EXPECT_EQ(rc, code::eof);
  return out;
}

void fill_row(table& t, int i) {
  for (int f = 0; f < t.layout().field_count(); ++f) {
    const field_info& info = t.layout().field(f);
    if (info.is_numeric())
      ASSERT_EQ(t.set_integer(f, (i * 7 + f) % (info.length >= 2 ? 90 : 9)), code::success);
    else
      ASSERT_EQ(t.set_text(f, "v" + std::to_string((i * 13 + f) % 97)), code::success);
  }
}

TEST(CompoundIndex, EveryTagOfTheSystemTables) {
  temp_folder dir;
  for (const auto& def : system_tables()) {
    SCOPED_TRACE(def.file);
    {
      indexed_table t;
      ASSERT_EQ(t.create(dir / def.file, def.fields, def.tags), code::success);
      EXPECT_TRUE(t.data().has_structural_index());
      ASSERT_EQ(t.data().lock_all(), code::success);
      for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(t.data().append_start(), code::success);
        fill_row(t.data(), i);
        ASSERT_EQ(t.data().append(), code::success) << i;
      }
      ASSERT_EQ(t.data().unlock(), code::success);
    }
    const auto cdx = existing_companion(dir / def.file, "cdx");
    EXPECT_TRUE(std::filesystem::exists(cdx));
    EXPECT_EQ(cdx.extension() == ".CDX", def.file.ends_with(".DBF"));
    indexed_table t;
    ASSERT_EQ(t.open(dir / def.file, def.tags), code::success);
    ASSERT_EQ(t.index().tag_count(), int(def.tags.size()));
    for (const tag_def& tag : def.tags) {
      const int i = t.index().find_tag(tag.name);
      ASSERT_GE(i, 0) << tag.name;
      EXPECT_EQ(t.index().tag_unique(i), tag.unique);
      // Tag order is the order of the key expression's values.
      std::vector<std::string> keys;
      for (uint32_t recno : tag_order(t.index(), i)) {
        ASSERT_EQ(t.data().go(recno), code::success);
        std::string key;
        ASSERT_EQ(t.index().row_key(i, t.data().row(), key), code::success);
        keys.push_back(key);
      }
      EXPECT_EQ(keys.size(), 40u) << tag.name;
      EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << tag.name;
    }
  }
}

TEST(CompoundIndex, EveryFileOfATableIsSharedWithTheGroupWhateverTheUmask) {
  // The service alone writes the program folder's tables; the users read them through the
  // folder's group.
  temp_folder dir;
  const mode_t old_mask = ::umask(077);
  for (const auto& def : system_tables()) {
    indexed_table t;
    EXPECT_EQ(t.create(dir / def.file, def.fields, def.tags), code::success) << def.file;
  }
  ::umask(old_mask);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    struct stat st {};
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << entry.path();
    ++files;
  }
  EXPECT_GT(files, int(system_tables().size()));  // memo and index files too
}

TEST(CompoundIndex, UniqueTagsRefuseDuplicates) {
  temp_folder dir;
  const auto& def = system_table("MEDBKP.DBF");
  indexed_table t;
  ASSERT_EQ(t.create(dir / def.file, def.fields, def.tags), code::success);
  table& d = t.data();
  auto add = [&](const char* rec, int vol, int set) {
    EXPECT_EQ(d.append_start(), code::success);
    d.set_text("REC_ID", rec);
    d.set_integer("VOL_ID", vol);
    d.set_integer("SET_NUM", set);
    return d.append();
  };
  EXPECT_EQ(add("job1", 7, 1), code::success);
  EXPECT_EQ(add("job1", 7, 2), code::success);
  EXPECT_EQ(add("job1", 7, 1), code::unique);
  uint32_t count = 0;
  ASSERT_EQ(d.record_count(count), code::success);
  EXPECT_EQ(count, 2u);
  // A change that would repeat a key is refused and leaves the row as stored.
  ASSERT_EQ(d.go(2), code::success);
  ASSERT_EQ(d.set_integer("SET_NUM", 1), code::success);
  EXPECT_EQ(d.flush(), code::unique);
  ASSERT_EQ(d.go(2), code::success);
  int64_t set = 0;
  ASSERT_EQ(d.get_integer("SET_NUM", set), code::success);
  EXPECT_EQ(set, 2);
  // A deleted row keeps its key until the table is packed.
  ASSERT_EQ(d.go(1), code::success);
  ASSERT_EQ(d.delete_row(), code::success);
  ASSERT_EQ(d.flush(), code::success);
  EXPECT_EQ(add("job1", 7, 1), code::unique);
  ASSERT_EQ(d.pack(), code::success);
  EXPECT_EQ(add("job1", 7, 1), code::success);
}

// A unique key that grows with every row is found free at the tag's right edge, without a
// search: refusals stay exact at and around that edge, in a descending tag, with pages let go
// of the cache, and after deletions, changes and packs.
// A pack rebuilds the indexes only when it dropped a row: with none deleted every row stays
// where it was and the index file is not written at all.
TEST(CompoundIndex, APackThatDropsNoRowLeavesTheIndexAsItIs) {
  temp_folder dir;
  const auto& def = system_table("MEDBKP.DBF");
  indexed_table t;
  ASSERT_EQ(t.create(dir / def.file, def.fields, def.tags), code::success);
  table& d = t.data();
  for (int set = 1; set <= 3; ++set) {
    ASSERT_EQ(d.append_start(), code::success);
    d.set_text("REC_ID", "job1");
    d.set_integer("VOL_ID", 7);
    d.set_integer("SET_NUM", set);
    ASSERT_EQ(d.append(), code::success);
  }
  ASSERT_EQ(d.flush(), code::success);
  const auto cdx = existing_companion(dir / def.file, "cdx");
  const auto written = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(cdx.c_str(), &st), 0);
    return st.st_mtim.tv_sec;
  };
  const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, cdx.c_str(), long_ago, 0), 0);
  ASSERT_EQ(d.pack(), code::success);
  EXPECT_EQ(written(), 1000000000);

  ASSERT_EQ(d.go(2), code::success);
  ASSERT_EQ(d.delete_row(), code::success);
  ASSERT_EQ(d.pack(), code::success);
  EXPECT_NE(written(), 1000000000) << "the dropped row's key leaves the index";
  ASSERT_EQ(d.append_start(), code::success);
  d.set_text("REC_ID", "job1");
  d.set_integer("VOL_ID", 7);
  d.set_integer("SET_NUM", 2);
  EXPECT_EQ(d.append(), code::success);
}

TEST(CompoundIndex, UniqueKeysPastTheLastAreRefusedExactly) {
  const std::vector<field_def> fields = {{"N", field_type::numeric, 8}};
  const std::vector<tag_def> tags = {{"UN", "N", true}, {"UD", "DESCEND(STR(N,8))", true}};
  // What to do with a key, and what the write must give.
  enum class op { append, delete_row, change_to, pack };
  struct step {
    op what;
    int n;        // the key appended, or the key of the row deleted or changed
    int to;       // the new key of a change
    int expected;
  };
  const std::vector<step> steps = {
      {op::append, 5000, 0, code::success},     // into an empty tag
      {op::append, 5000, 0, code::unique},      // equal to the last
      {op::append, 4000, 0, code::success},     // smaller, not there
      {op::append, 4000, 0, code::unique},      // smaller, there
      {op::append, 1, 0, code::unique},         // the first
      {op::append, 5001, 0, code::success},     // greater
      {op::delete_row, 5001, 0, code::success},
      {op::append, 5001, 0, code::unique},      // a deleted row keeps its key
      {op::append, 5002, 0, code::success},
      {op::change_to, 4000, 6000, code::success},
      {op::append, 6000, 0, code::unique},      // the last key came from a change
      {op::append, 5999, 0, code::success},
      {op::append, 4000, 0, code::success},     // freed by the change
      {op::change_to, 6000, 7000, code::success},
      {op::append, 6000, 0, code::success},     // the last entry moved on
      {op::append, 7000, 0, code::unique},
      {op::pack, 0, 0, code::success},          // drops the deleted 5001
      {op::append, 5001, 0, code::success},
      {op::append, 7000, 0, code::unique},
      {op::append, 7001, 0, code::success},
  };
  for (const bool small_cache : {false, true})
    for (const bool under_lock : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "small cache " << small_cache << " lock " << under_lock);
      temp_folder dir;
      indexed_table t;
      ASSERT_EQ(t.create(dir / "unique.dbf", fields, tags), code::success);
      if (small_cache) t.index().set_cache_budget(16 * 1024);
      table& d = t.data();
      if (under_lock) {
        ASSERT_EQ(d.lock_all(), code::success);
      }
      std::map<int, uint32_t> rows;  // key -> row
      auto append = [&](int n) {
        EXPECT_EQ(d.append_start(), code::success);
        d.set_integer("N", n);
        const int rc = d.append();
        uint32_t count = 0;
        EXPECT_EQ(d.record_count(count), code::success);
        if (rc == code::success) rows[n] = count;
        return rc;
      };
      // Enough rows for a tree of several levels, appended in key order.
      for (int n = 1; n <= 3000; ++n) ASSERT_EQ(append(n), code::success);
      for (size_t i = 0; i < steps.size(); ++i) {
        const step& s = steps[i];
        int rc = code::success;
        if (s.what == op::append) {
          rc = append(s.n);
        } else if (s.what == op::pack) {
          rc = d.pack();
          rows.clear();
          uint32_t count = 0;
          ASSERT_EQ(d.record_count(count), code::success);
          for (uint32_t r = 1; r <= count; ++r) {
            ASSERT_EQ(d.go(r), code::success);
            int64_t n = 0;
            ASSERT_EQ(d.get_integer("N", n), code::success);
            rows[int(n)] = r;
          }
        } else {
          ASSERT_EQ(d.go(rows.at(s.n)), code::success);
          if (s.what == op::delete_row) {
            ASSERT_EQ(d.delete_row(), code::success);
          } else {
            ASSERT_EQ(d.set_integer("N", s.to), code::success);
          }
          rc = d.flush();
          if (rc == code::success && s.what == op::change_to) {
            rows[s.to] = rows.at(s.n);
            rows.erase(s.n);
          }
        }
        EXPECT_EQ(rc, s.expected) << "step " << i;
      }
      if (under_lock) {
        ASSERT_EQ(d.unlock(), code::success);
      }
      // Both tags hold every row once, in order.
      for (int tag = 0; tag < 2; ++tag) {
        const std::vector<uint32_t> order = tag_order(t.index(), tag);
        uint32_t count = 0;
        ASSERT_EQ(d.record_count(count), code::success);
        EXPECT_EQ(order.size(), count) << tag;
        std::vector<uint32_t> expected;
        for (const auto& [n, r] : rows) expected.push_back(r);
        if (tag == 1) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(order, expected) << tag;
      }
    }
}

// Under the lock a row's entries go into the tags a few rows after the row: every seek, range,
// unique check, change and close still sees each row as soon as it is appended.
TEST(CompoundIndex, RowsJustAppendedAreSeenAtOnce) {
  const std::vector<field_def> fields = {{"N", field_type::numeric, 8},
                                         {"K", field_type::character, 10}};
  const std::vector<tag_def> tags = {{"UN", "N", true}, {"KN", "K"}, {"DN", "DESCEND(N)"}};
  temp_folder dir;
  std::map<int, uint32_t> rows;  // N -> row
  std::map<uint32_t, std::string> texts;  // row -> K
  {
    indexed_table t;
    ASSERT_EQ(t.create(dir / "seen.dbf", fields, tags), code::success);
    table& d = t.data();
    ASSERT_EQ(d.lock_all(), code::success);
    tag_cursor unique(d, t.index()), text(d, t.index());
    ASSERT_EQ(unique.select("UN"), code::success);
    ASSERT_EQ(text.select("KN"), code::success);
    auto append = [&](int n) {
      EXPECT_EQ(d.append_start(), code::success);
      d.set_integer("N", n);
      d.set_text("K", "k" + std::to_string(n % 7));
      const int rc = d.append();
      if (rc == code::success) {
        rows[n] = d.recno();
        texts[d.recno()] = "k" + std::to_string(n % 7);
      }
      return rc;
    };
    // The rows of a tag from `key` (before `below`, null: to the end) in one range.
    auto range = [&](const char* tag, const std::string& key, const std::string* below) {
      std::vector<uint32_t> found;
      EXPECT_EQ(t.index().range(t.index().find_tag(tag), key, 0, below, found), code::success);
      return found;
    };
    // Every row of a text in record order, and every row in descending N.
    auto check_ranges = [&](int n) {
      const std::string text_key = "k" + std::to_string(n % 7) + std::string(8, ' ');
      const std::string after = text_key + '\0';
      std::vector<uint32_t> with_text;
      for (const auto& [row, k] : texts)
        if (k + std::string(10 - k.size(), ' ') == text_key) with_text.push_back(row);
      EXPECT_EQ(range("KN", text_key, &after), with_text);
      std::vector<uint32_t> descending;
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) descending.push_back(it->second);
      EXPECT_EQ(range("DN", std::string(), nullptr), descending);
      // The rows of exactly one key: the neighbouring numbers and the texts that begin alike
      // stay out.
      auto with_key = [&](const char* tag, const auto& v) {
        std::vector<uint32_t> found = {0};
        EXPECT_EQ(t.index().rows_with_key(t.index().find_tag(tag), v, found), code::success);
        return found;
      };
      EXPECT_EQ(with_key("UN", double(n)), std::vector<uint32_t>{rows.at(n)});
      EXPECT_EQ(with_key("UN", n + 0.5), std::vector<uint32_t>{});
      value name;
      name.type = value_type::character;
      name.text = "k" + std::to_string(n % 7);
      EXPECT_EQ(with_key("KN", name), with_text);
      name.text = "k";
      EXPECT_EQ(with_key("KN", name), std::vector<uint32_t>{});
    };
    for (int n = 1; n <= 60; ++n) {
      SCOPED_TRACE(n);
      ASSERT_EQ(append(n), code::success);
      // The row just appended, and the one before it, hold their keys already.
      EXPECT_EQ(append(n), code::unique);
      if (n > 1) {
        EXPECT_EQ(append(n - 1), code::unique);
      }
      check_ranges(n);
      ASSERT_EQ(unique.seek(double(n)), code::success);
      EXPECT_EQ(unique.recno(), rows.at(n));
      ASSERT_EQ(text.seek("k" + std::to_string(n % 7)), code::success);
      if (n % 10 == 0) {
        // A change moves the key of a row appended a moment ago.
        const uint32_t row = rows.at(n);
        ASSERT_EQ(d.go(row), code::success);
        ASSERT_EQ(d.set_integer("N", n + 1000), code::success);
        ASSERT_EQ(d.flush(), code::success);
        rows.erase(n);
        rows[n + 1000] = row;
        EXPECT_EQ(unique.seek(double(n)), code::after);
        ASSERT_EQ(unique.seek(double(n + 1000)), code::success);
        EXPECT_EQ(unique.recno(), row);
        EXPECT_EQ(append(n), code::success);  // freed by the change
        EXPECT_EQ(append(n), code::unique);
        check_ranges(n);
      }
    }
    // Rows appended one after another, their entries still waiting their turn.
    for (int n = 2001; n <= 2010; ++n) {
      SCOPED_TRACE(n);
      ASSERT_EQ(append(n), code::success);
      check_ranges(n);
    }
    // Closed holding the lock: the rows still pending go in as the lock ends.
  }
  indexed_table t;
  ASSERT_EQ(t.open(dir / "seen.dbf", tags), code::success);
  std::vector<uint32_t> expected;
  for (const auto& [n, r] : rows) expected.push_back(r);
  EXPECT_EQ(tag_order(t.index(), 0), expected);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(tag_order(t.index(), 2), expected);
  EXPECT_EQ(tag_order(t.index(), 1).size(), rows.size());
}

// A row of the model: the columns and the deletion mark.
struct model_row {
  std::string k;
  int n = 0;
  bool deleted = false;
};

const std::vector<field_def> model_fields = {{"K", field_type::character, 40},
                                             {"N", field_type::numeric, 8}};
const std::vector<tag_def> model_tags = {{"TK", "K"},
                                         {"TN", "N"},
                                         {"TD", "DESCEND(K)"},
                                         {"TU", "STR(N,8)+K", true},
                                         {"TA", "UPPER(ALLTRIM(K))"}};

std::vector<uint32_t> model_order(const std::vector<model_row>& rows, int tag) {
  std::vector<uint32_t> out(rows.size());
  for (uint32_t i = 0; i < out.size(); ++i) out[i] = i + 1;
  auto key = [&](uint32_t r) -> const model_row& { return rows[r - 1]; };
  std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) {
    const model_row &x = key(a), &y = key(b);
    switch (tag) {
      case 0:
      case 4:  // keys are upper case and without blanks already
        return x.k < y.k;
      case 1:
        return x.n < y.n;
      case 2:
        return x.k > y.k;
      default:
        return x.n != y.n ? x.n < y.n : x.k < y.k;
    }
  });
  return out;
}

TEST(CompoundIndex, TagsFollowRandomWritesLikeAModel) {
  temp_folder dir;
  indexed_table t;
  ASSERT_EQ(t.create(dir / "model.dbf", model_fields, model_tags), code::success);
  t.index().set_cache_budget(16 * 1024);  // pages go out and come back all the time
  table& d = t.data();
  std::vector<model_row> model;
  std::mt19937 random(20240611);
  auto random_key = [&] {
    std::string k = "K" + std::to_string(random() % 400);
    k.resize(10 + random() % 25, char('A' + random() % 3));
    return k;
  };
  auto taken = [&](const std::string& k, int n, size_t except) {
    for (size_t i = 0; i < model.size(); ++i)
      if (i != except && model[i].k == k && model[i].n == n) return true;
    return false;
  };
  for (int round = 0; round < 12; ++round) {
    const bool under_lock = round % 2 == 0;
    if (under_lock) {
      ASSERT_EQ(d.lock_all(), code::success);
    }
    for (int op = 0; op < 400; ++op) {
      const unsigned what = random() % 10;
      if (what < 5 || model.empty()) {
        const std::string k = random_key();
        const int n = int(random() % 50);
        ASSERT_EQ(d.append_start(), code::success);
        d.set_text("K", k);
        d.set_integer("N", n);
        const int expected = taken(k, n, SIZE_MAX) ? code::unique : code::success;
        ASSERT_EQ(d.append(), expected);
        if (expected == code::success) model.push_back({k, n, false});
      } else {
        const size_t r = random() % model.size();
        ASSERT_EQ(d.go(uint32_t(r + 1)), code::success);
        model_row changed = model[r];
        if (what < 8) {
          if (random() % 2) {
            changed.k = random_key();
          } else {
            changed.n = int(random() % 50);
          }
          d.set_text("K", changed.k);
          d.set_integer("N", changed.n);
        } else {
          changed.deleted = !changed.deleted;
          ASSERT_EQ(changed.deleted ? d.delete_row() : d.recall(), code::success);
        }
        const int expected = taken(changed.k, changed.n, r) ? code::unique : code::success;
        ASSERT_EQ(d.flush(), expected);
        if (expected == code::success) model[r] = changed;
      }
    }
    if (round % 4 == 3) {
      ASSERT_EQ(d.pack(), code::success);
      std::erase_if(model, [](const model_row& m) { return m.deleted; });
    }
    if (under_lock) {
      ASSERT_EQ(d.unlock(), code::success);
    }
    for (int tag = 0; tag < int(model_tags.size()); ++tag)
      ASSERT_EQ(tag_order(t.index(), tag), model_order(model, tag)) << "round " << round << " tag " << tag;
    // Seeks find the first row of a key, or the next greater key.
    tag_cursor cursor(d, t.index());
    ASSERT_EQ(cursor.select("TK"), code::success);
    const std::vector<uint32_t> by_k = model_order(model, 0);
    for (int probe = 0; probe < 40; ++probe) {
      const std::string k = random_key();
      const auto it = std::find_if(by_k.begin(), by_k.end(),
                                   [&](uint32_t r) { return model[r - 1].k >= k; });
      const int rc = cursor.seek(k);
      if (it == by_k.end()) {
        EXPECT_EQ(rc, code::eof);
        continue;
      }
      EXPECT_EQ(rc, model[*it - 1].k == k ? code::success : code::after);
      EXPECT_EQ(cursor.recno(), *it);
      EXPECT_EQ(d.recno(), *it);
    }
  }
  // A handle opened afresh reads the same tags from the file.
  indexed_table again;
  ASSERT_EQ(again.open(dir / "model.dbf", model_tags), code::success);
  for (int tag = 0; tag < int(model_tags.size()); ++tag)
    EXPECT_EQ(tag_order(again.index(), tag), model_order(model, tag));
}

TEST(CompoundIndex, CursorMovesInTagOrder) {
  temp_folder dir;
  indexed_table t;
  ASSERT_EQ(t.create(dir / "order.dbf", model_fields, model_tags), code::success);
  for (int i = 0; i < 5; ++i) testing::append_row(t.data(), {"key" + std::to_string(i), std::to_string(10 - i)});
  tag_cursor c(t.data(), t.index());
  ASSERT_EQ(c.select("TD"), code::success);
  ASSERT_EQ(c.top(), code::success);
  EXPECT_EQ(text_of(t.data(), "K"), "key4");
  EXPECT_EQ(c.skip(2), code::success);
  EXPECT_EQ(text_of(t.data(), "K"), "key2");
  EXPECT_EQ(c.skip(-5), code::bof);
  EXPECT_EQ(text_of(t.data(), "K"), "key4");
  EXPECT_EQ(c.bottom(), code::success);
  EXPECT_EQ(text_of(t.data(), "K"), "key0");
  EXPECT_EQ(c.skip(), code::eof);
  EXPECT_TRUE(t.data().eof());
  ASSERT_EQ(c.select("TN"), code::success);
  EXPECT_EQ(c.seek(8.0), code::success);
  EXPECT_EQ(text_of(t.data(), "K"), "key2");
  EXPECT_EQ(c.seek(8.5), code::after);
  EXPECT_EQ(text_of(t.data(), "K"), "key1");
  ASSERT_EQ(c.select("TK"), code::success);
  EXPECT_EQ(c.seek("key3", true), code::success);
  EXPECT_EQ(c.seek("ke", true), code::success);
  EXPECT_EQ(c.recno(), 1u);
  EXPECT_EQ(c.seek("ke"), code::after);
  EXPECT_EQ(c.seek(5.0), code::err_expr_type);
}

// Appends rows `from` to `to` - 1 (K "rowI", N = I) in a process of its own, under the lock;
// true when it succeeded.
bool append_in_other_process(const std::filesystem::path& path, int from, int to) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    indexed_table t;
    bool ok = t.open(path, model_tags) == code::success && t.data().lock_all() == code::success;
    for (int i = from; ok && i < to; ++i) {
      ok = t.data().append_start() == code::success &&
           t.data().set_text("K", "row" + std::to_string(i)) == code::success &&
           t.data().set_integer("N", i) == code::success && t.data().append() == code::success;
    }
    ok = ok && t.data().unlock() == code::success && t.close() == code::success;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether another process gets the table's lock now.
bool other_process_gets_lock(const std::filesystem::path& path) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    table t;
    ::_exit(t.open(path) == code::success && t.lock_all(0) == code::success ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seeks under this process's own lock trust the pages they cached, since no other process can
// write then; without the lock every seek still sees what another process wrote meanwhile,
// however much of the tree it cached before.
TEST(CompoundIndex, SeeksSeeWhatAnotherProcessWroteUnlessTheLockIsHeld) {
  temp_folder dir;
  const std::filesystem::path path = dir / "shared.dbf";
  {
    indexed_table t;
    ASSERT_EQ(t.create(path, model_fields, model_tags), code::success);
  }
  ASSERT_TRUE(append_in_other_process(path, 0, 300));
  indexed_table reader;
  ASSERT_EQ(reader.open(path, model_tags), code::success);
  tag_cursor c(reader.data(), reader.index());
  ASSERT_EQ(c.select("TN"), code::success);
  for (int i = 0; i < 300; i += 7) ASSERT_EQ(c.seek(double(i)), code::success) << i;
  EXPECT_EQ(c.seek(1000.0), code::eof);

  // Enough rows to split leaves and move the root the reader cached.
  ASSERT_TRUE(append_in_other_process(path, 300, 1500));
  ASSERT_EQ(c.seek(1000.0), code::success);
  EXPECT_EQ(c.recno(), 1001u);
  ASSERT_EQ(c.select("TK"), code::success);
  ASSERT_EQ(c.seek("row1499"), code::success);
  EXPECT_EQ(c.recno(), 1500u);

  ASSERT_EQ(reader.data().lock_all(), code::success);
  EXPECT_FALSE(other_process_gets_lock(path));
  ASSERT_EQ(c.select("TN"), code::success);
  for (int i = 0; i < 1500; i += 11) {
    ASSERT_EQ(c.seek(double(i)), code::success) << i;
    EXPECT_EQ(c.recno(), uint32_t(i + 1));
  }
  ASSERT_EQ(reader.data().unlock(), code::success);

  // Released, the pages it cached under the lock are checked again.
  ASSERT_TRUE(append_in_other_process(path, 1500, 2000));
  ASSERT_EQ(c.seek(1999.0), code::success);
  EXPECT_EQ(c.recno(), 2000u);
  ASSERT_EQ(c.select("TD"), code::success);
  ASSERT_EQ(c.top(), code::success);
  EXPECT_EQ(text_of(reader.data(), "K"), "row999");  // the largest text in descending order
}

class DamagedIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    indexed_table t;
    ASSERT_EQ(t.create(path, model_fields, model_tags), code::success);
    ASSERT_EQ(t.data().lock_all(), code::success);
    for (int i = 0; i < 600; ++i)
      testing::append_row(t.data(), {"row" + std::to_string(i), std::to_string(i)});
    ASSERT_EQ(t.data().unlock(), code::success);
  }
  // The tags agree with the table in every respect.
  void expect_whole() {
    indexed_table t;
    ASSERT_EQ(t.open(path, model_tags), code::success);
    uint32_t count = 0;
    ASSERT_EQ(t.data().record_count(count), code::success);
    tag_cursor c(t.data(), t.index());
    ASSERT_EQ(c.select("TN"), code::success);
    for (uint32_t i = 0; i < count; i += 37) {
      ASSERT_EQ(c.seek(double(i)), code::success) << i;
      EXPECT_EQ(c.recno(), i + 1);
    }
    EXPECT_EQ(tag_order(t.index(), 1).size(), count);
  }
  temp_folder dir;
  std::filesystem::path path = dir / "broken.dbf";
  std::filesystem::path cdx = dir / "broken.cdx";
};

TEST_F(DamagedIndex, MissingIndexIsRebuilt) {
  std::filesystem::remove(cdx);
  expect_whole();
  EXPECT_TRUE(std::filesystem::exists(cdx));
}

TEST_F(DamagedIndex, GarbledPagesAreRebuilt) {
  std::vector<uint8_t> bytes = testing::read_bytes(cdx);
  std::mt19937 random(7);
  for (size_t i = 1024; i < bytes.size(); i += 97) bytes[i] = uint8_t(random());
  testing::write_bytes(cdx, bytes);
  expect_whole();
}

TEST_F(DamagedIndex, GarbledHeaderIsRebuilt) {
  std::vector<uint8_t> bytes = testing::read_bytes(cdx);
  std::fill(bytes.begin(), bytes.begin() + 16, 0xEE);
  testing::write_bytes(cdx, bytes);
  expect_whole();
}

TEST_F(DamagedIndex, CutShortIsRebuilt) {
  std::filesystem::resize_file(cdx, 1024 + 512 * 3);
  expect_whole();
}

TEST_F(DamagedIndex, RowsWrittenWithoutTheIndexAreNoticed) {
  {
    table plain;
    ASSERT_EQ(plain.open(path), code::success);
    testing::append_row(plain, {"row600", "600"});
  }
  expect_whole();
}

TEST_F(DamagedIndex, WriterThatDiedPartWayIsNoticed) {
  // The "writing" mark of a writer that never finished.
  std::vector<uint8_t> bytes = testing::read_bytes(cdx);
  bytes[24] = 1;
  testing::write_bytes(cdx, bytes);
  indexed_table t;
  ASSERT_EQ(t.open(path, model_tags), code::success);
  ASSERT_EQ(t.data().lock_all(), code::success);
  ASSERT_EQ(t.data().unlock(), code::success);
  EXPECT_EQ(testing::read_bytes(cdx)[24], 0);
  expect_whole();
}

TEST_F(DamagedIndex, OtherTagsAreReplaced) {
  indexed_table t;
  const std::vector<tag_def> fewer = {{"TN", "N"}};
  ASSERT_EQ(t.open(path, fewer), code::success);
  EXPECT_EQ(t.index().tag_count(), 1);
  ASSERT_EQ(t.close(), code::success);
  expect_whole();
}

}  // namespace
}  // namespace qr::xbase
