// One tag's tree on its own file: after inserts in every order an index sees (ascending and
// descending appends, runs of equal keys, keys in no order; short, numeric and 240-byte keys)
// and after erasing, the tree holds exactly the model's entries and holds together (leaves at
// one depth, sibling chains, bounds, pages that encode), with or without the cache dropping
// pages meanwhile. Also the decoded node's key handling against plain full keys.

#include "platform/xbase/cdx_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/xbase/cdx_leaf_directory.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/cdx_pages.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

using entry = std::pair<std::string, uint32_t>;

cdx::key_view view_of(const std::string& key, const cdx::key_format& f) {
  return cdx::significant(reinterpret_cast<const uint8_t*>(key.data()), f);
}

// A tree in a file of its own, with the insert hints an index keeps for its tag.
class tree_file {
 public:
  tree_file(const std::filesystem::path& path, cdx::key_format f) : format_(f) {
    fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    pages_.attach(fd_.get());
    pages_.claim_end(cdx::header_size / cdx::page_size);
    EXPECT_EQ(cdx_tree::create_empty(pages_, format_, root_), code::success);
  }
  cdx_tree tree() { return cdx_tree(pages_, format_, root_, &hints_); }
  cdx_pages& pages() { return pages_; }
  const cdx::key_format& format() const { return format_; }

  // Walks the whole tree, as its pages would be written, and checks that it holds together;
  // gives its entries in order, its depth (levels above the leaves) and its number of leaves.
  void check(std::vector<entry>& entries, size_t& depth, size_t& leaf_count) {
    ASSERT_EQ(tree().settle_bounds(), code::success);
    entries.clear();
    depth = 0;
    leaf_count = 0;
    std::vector<uint32_t> level{root_};
    for (;;) {
      std::vector<uint32_t> below;
      cdx::node* first = nullptr;
      ASSERT_EQ(pages_.load(level.front(), format_, first), code::success);
      const bool leaves = first->leaf();
      for (size_t i = 0; i < level.size(); ++i) {
        cdx::node* n = nullptr;
        ASSERT_EQ(pages_.load(level[i], format_, n), code::success);
        ASSERT_EQ(n->leaf(), leaves) << "leaves at different depths";
        EXPECT_EQ(n->root(), level.size() == 1 && depth == 0);
        EXPECT_EQ(n->left, i == 0 ? cdx::no_page : level[i - 1]) << "sibling chain";
        EXPECT_EQ(n->right, i + 1 == level.size() ? cdx::no_page : level[i + 1]);
        uint8_t page[cdx::page_size];
        EXPECT_EQ(cdx::encode_node(*n, format_, std::span<uint8_t, cdx::page_size>(page)),
                  code::success)
            << "a node that does not fit its page";
        std::string key;
        for (size_t e = 0; e < n->count(); ++e) {
          if (leaves) {
            n->full_key(e, key);
            entries.emplace_back(key, n->recno(e));
            continue;
          }
          ASSERT_TRUE(n->count() > 0);
          below.push_back(n->child(e));
          // The bound is the largest entry below.
          cdx::node* child = nullptr;
          ASSERT_EQ(pages_.load(n->child(e), format_, child), code::success);
          ASSERT_GT(child->count(), 0u);
          std::string bound, last;
          n->full_key(e, bound);
          child->full_key(child->count() - 1, last);
          EXPECT_EQ(bound, last) << "bound of a child";
          EXPECT_EQ(n->recno(e), child->recno(child->count() - 1));
        }
        EXPECT_TRUE(n->count() > 0 || (leaves && level.size() == 1)) << "an empty node";
      }
      if (leaves) {
        leaf_count = level.size();
        break;
      }
      level = std::move(below);
      ++depth;
    }
  }

 private:
  cdx::key_format format_;
  file_descriptor fd_;
  cdx_pages pages_;
  uint32_t root_ = cdx::no_page;
  insert_hints hints_;
};

// Keys of each shape the system's tags have, as the key expressions make them.
struct key_shape {
  const char* name;
  cdx::key_format format;
  std::function<std::string(uint32_t n)> make;
};

std::string text_key(const std::string& s, size_t length) {
  std::string key = s;
  key.resize(length, ' ');
  return key;
}

std::string number_key(uint32_t n) {
  // Big-endian, so that byte order is number order, with trailing zero bytes as doubles have.
  std::string key(8, '\0');
  for (int i = 0; i < 4; ++i) key[size_t(i)] = char(n >> (24 - 8 * i));
  return key;
}

// Keys of each shape are ordered by n, but for the last.
const std::vector<key_shape> shapes = {
    {"short text", {6, ' '}, [](uint32_t n) { return text_key(std::to_string(100000 + n), 6); }},
    {"number", {8, 0}, [](uint32_t n) { return number_key(n); }},
    {"long name",
     {240, ' '},
     [](uint32_t n) { return text_key("FILE" + std::to_string(1000000 + n) + ".DAT", 240); }},
    {"long path",
     {240, ' '},
     [](uint32_t n) {
       return text_key("C:\\DATA\\" + std::string(size_t(120 + n % 100), 'P') + "\\" +
                           std::to_string(1000000 + n),
                       240);
     }},
    // Long keys in pairs that share 200 bytes and nothing with other pairs: a leaf holds a
    // pair, or one key and a little; a split must mind where each key's bytes are stored.
    {"long pairs",
     {240, ' '},
     [](uint32_t n) {
       std::string key;
       uint32_t x = (n / 2) * 2654435761u + 1;
       while (key.size() < 240) {
         if (key.size() == 200) x = n * 2246822519u + 7;
         x = x * 1103515245u + 12345u;
         key.push_back(char('A' + (x >> 16) % 26));
       }
       return key;
     }},
};

// Key numbers for `count` inserts in one of the orders indexes see.
std::vector<uint32_t> key_numbers(const std::string& order, uint32_t count, std::mt19937& random) {
  std::vector<uint32_t> out(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (order == "ascending")
      out[i] = i;
    else if (order == "descending")
      out[i] = count - i;
    else if (order == "runs of equal keys")
      out[i] = random() % 8 == 0 ? 5 : random() % 10 == 0 ? 2 : 7;
    else
      out[i] = uint32_t(random() % (count * 4));
  }
  return out;
}

// Each shape of key is a case of its own, so the cases run side by side.
class CdxTreeShapes : public ::testing::TestWithParam<size_t> {};

TEST_P(CdxTreeShapes, InsertsInEveryOrderKeepTheTreeWhole) {
  testing::temp_folder dir;
  {
    const key_shape& shape = shapes[GetParam()];
    for (const std::string order : {"ascending", "descending", "runs of equal keys", "no order"}) {
      for (const size_t budget : {cdx_pages::no_own_budget, size_t(64 * 1024)}) {
        SCOPED_TRACE(std::string(shape.name) + ", " + order + ", budget " + std::to_string(budget));
        tree_file t(dir / "tree.cdx", shape.format);
        t.pages().set_budget(budget);
        std::mt19937 random(7);
        const uint32_t count = shape.format.key_length <= 8              ? 20000
                               : shape.name == std::string("long pairs") ? 1500
                                                                         : 6000;
        std::vector<entry> model;
        // Record numbers past 65535 take five bytes to an entry next to 240-byte keys.
        uint32_t recno = 70000;
        for (const uint32_t n : key_numbers(order, count, random)) {
          const std::string key = shape.make(n);
          ASSERT_EQ(t.tree().insert(key, ++recno), code::success);
          model.emplace_back(key, recno);
          ASSERT_EQ(t.pages().trim(), code::success);
        }
        std::sort(model.begin(), model.end());
        std::vector<entry> got;
        size_t depth = 0, leaves = 0;
        t.check(got, depth, leaves);
        ASSERT_EQ(got, model);
        // A seek is a walk of a few pages: even interior nodes of 240-byte keys, which hold
        // two entries, keep close to a balanced binary tree over the leaves.
        EXPECT_LE(double(depth), 2.0 + 1.3 * std::log2(double(leaves))) << "depth";

        // Half the entries go again, in no order.
        std::shuffle(model.begin(), model.end(), random);
        const size_t keep = model.size() / 2;
        for (size_t i = keep; i < model.size(); ++i)
          ASSERT_EQ(t.tree().erase(model[i].first, model[i].second), code::success);
        model.resize(keep);
        std::sort(model.begin(), model.end());
        t.check(got, depth, leaves);
        ASSERT_EQ(got, model);
        // Then two of every three left, in order, as a change of every row takes them: one
        // beside the last, from the leaf the last erase found.
        std::vector<entry> left;
        for (size_t i = 0; i < model.size(); ++i) {
          if (i % 3 == 0)
            left.push_back(model[i]);
          else
            ASSERT_EQ(t.tree().erase(model[i].first, model[i].second), code::success);
        }
        model = left;
        t.check(got, depth, leaves);
        ASSERT_EQ(got, model);
        // Entries are found by seeks.
        for (size_t i = 0; i < model.size(); i += 97) {
          tree_position pos;
          ASSERT_EQ(t.tree().seek(model[i].first, model[i].second, pos), code::success);
          std::string key;
          uint32_t found = 0;
          ASSERT_EQ(t.tree().entry(pos, key, found), code::success);
          EXPECT_EQ(entry(key, found), model[i]);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shape, CdxTreeShapes, ::testing::Range<size_t>(0, shapes.size()),
                         [](const ::testing::TestParamInfo<size_t>& shape) {
                           std::string name = shapes[shape.param].name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// An index plans each row's inserts into all its tags some rows before making them
// (plan_insert): the leaf planned is only where to start looking. With the leaf planned for
// the key, the leaf another key's plan names, or a plan made before the inserts of the rows
// before it, inserts in no order (where the plan is used) leave the same tree.
TEST(CdxTree, APlannedLeafIsOnlyWhereAnInsertStartsLooking) {
  testing::temp_folder dir;
  for (const key_shape& shape : {shapes[1], shapes[2]}) {
    for (const std::string plan : {"the key", "another key", "rows ahead"}) {
      SCOPED_TRACE(std::string(shape.name) + ", planned for " + plan);
      tree_file t(dir / "tree.cdx", shape.format);
      std::mt19937 random(11);
      std::vector<entry> model;
      std::vector<insert_plan> plans;
      for (const uint32_t n : key_numbers("no order", 8000, random)) {
        const std::string key = shape.make(n);
        const uint32_t recno = uint32_t(model.size() + 1);
        const std::string other = shape.make(uint32_t(random() % 32000));
        model.emplace_back(key, recno);
        plans.push_back(t.tree().plan_insert(key, recno));
        if (plan == "another key") plans.back().leaf = t.tree().plan_insert(other, recno).leaf;
        // Rows ahead: the inserts come three rows after their plans.
        const size_t lag = plan == "rows ahead" ? 3 : 0;
        if (plans.size() <= lag) continue;
        for (const auto step : {cdx_pages::fetch_step::entry, cdx_pages::fetch_step::node})
          cdx_tree::fetch_planned(t.pages(), plans[plans.size() - 1 - lag], step);
        const entry& e = model[plans.size() - 1 - lag];
        ASSERT_EQ(t.tree().insert(e.first, e.second, &plans[plans.size() - 1 - lag]),
                  code::success);
      }
      if (plan == "rows ahead") {
        for (size_t i = plans.size() - 3; i < plans.size(); ++i)
          ASSERT_EQ(t.tree().insert(model[i].first, model[i].second, &plans[i]), code::success);
      }
      std::sort(model.begin(), model.end());
      std::vector<entry> got;
      size_t depth = 0, leaves = 0;
      t.check(got, depth, leaves);
      ASSERT_EQ(got, model);
    }
  }
}

// A full key of a format from a random choice of a few bytes, the pad byte among them, so that
// keys share prefixes and have pad bytes inside them.
std::string random_key(std::mt19937& random, const cdx::key_format& f) {
  static const char bytes[] = {' ', '\0', 'A', 'B', '\x7F', '\xFF'};
  std::string key(f.key_length, char(f.pad));
  const size_t used = random() % (f.key_length + 1);
  for (size_t i = 0; i < used; ++i) key[i] = bytes[random() % sizeof bytes];
  return key;
}

TEST(CdxNode, KeysWithoutTheirPadOrderAsFullKeys) {
  std::mt19937 random(3);
  for (const cdx::key_format f :
       {cdx::key_format{12, ' '}, cdx::key_format{8, 0}, cdx::key_format{40, ' '}}) {
    for (int i = 0; i < 20000; ++i) {
      const std::string a = random_key(random, f), b = random_key(random, f);
      const int want = std::memcmp(a.data(), b.data(), f.key_length);
      const int got = cdx::compare_keys(view_of(a, f), view_of(b, f), f.pad);
      ASSERT_EQ(want < 0, got < 0) << i;
      ASSERT_EQ(want == 0, got == 0) << i;
      const uint64_t pa = cdx::key_prefix(view_of(a, f), f.pad);
      const uint64_t pb = cdx::key_prefix(view_of(b, f), f.pad);
      if (pa != pb) {
        ASSERT_EQ(pa < pb, want < 0) << "prefix order";
      } else {
        // Equal prefixes: the first eight bytes need no second look.
        const int after = cdx::compare_keys(view_of(a, f), view_of(b, f), f.pad, 8);
        ASSERT_EQ(want < 0, after < 0) << i;
        ASSERT_EQ(want == 0, after == 0) << i;
      }
      // What an exterior entry would take from the key before it.
      size_t shared = 0;
      const size_t significant = view_of(b, f).size;
      while (shared < significant && a[shared] == b[shared]) ++shared;
      ASSERT_EQ(cdx::shared_prefix(view_of(a, f), view_of(b, f), f.pad), shared) << i;
    }
  }
}

void entries_survive_growth_sharing_and_moves(const cdx::key_format& f) {
  std::mt19937 random(5);
  cdx::node n(f, cdx::node_index);
  std::vector<std::pair<std::string, uint32_t>> model;  // full key, child
  auto check = [&](const cdx::node& node, const std::vector<std::pair<std::string, uint32_t>>& m) {
    ASSERT_EQ(node.count(), m.size());
    std::string key;
    for (size_t i = 0; i < m.size(); ++i) {
      node.full_key(i, key);
      ASSERT_EQ(key, m[i].first) << i;
      ASSERT_EQ(node.child(i), m[i].second) << i;
      ASSERT_EQ(node.recno(i), m[i].second + 1) << i;
      ASSERT_EQ(node.prefix(i), cdx::key_prefix(view_of(m[i].first, f), f.pad)) << i;
    }
  };
  for (int step = 0; step < 3000; ++step) {
    const unsigned what = random() % 10;
    if (what < 5 || model.empty()) {
      const size_t at = random() % (model.size() + 1);
      // Often a neighbour's key (shared bytes), sometimes a key taken from the node itself.
      std::string key = random_key(random, f);
      if (!model.empty() && random() % 3 == 0) key = model[random() % model.size()].first;
      const uint32_t child = uint32_t(random());
      if (!model.empty() && random() % 4 == 0) {
        const size_t from = random() % model.size();
        const cdx::key_view own = n.key(from);  // points into the node while it grows
        key = model[from].first;
        n.insert(at, own, child + 1, child);
      } else {
        n.insert(at, view_of(key, f), child + 1, child);
      }
      model.insert(model.begin() + std::ptrdiff_t(at), {key, child});
    } else if (what < 7) {
      const size_t at = random() % model.size();
      n.erase(at);
      model.erase(model.begin() + std::ptrdiff_t(at));
    } else {
      const size_t at = random() % model.size();
      std::string key = random_key(random, f);
      if (random() % 3 == 0) {
        const size_t from = random() % model.size();
        key = model[from].first;
        n.set_entry(at, n.key(from), model[at].second + 1);
      } else {
        n.set_entry(at, view_of(key, f), model[at].second + 1);
      }
      model[at].first = key;
    }
    if (step % 100 == 0) check(n, model);
  }
  check(n, model);
  cdx::node tail(f, cdx::node_index);
  const size_t from = model.size() / 3;
  n.move_tail(from, tail);
  check(tail, {model.begin() + std::ptrdiff_t(from), model.end()});
  model.resize(from);
  check(n, model);
  cdx::node moved = std::move(tail);
  EXPECT_EQ(tail.count(), 0u);
  EXPECT_GT(moved.count(), 0u);
}

TEST(CdxNode, EntriesSurviveGrowthSharingAndMoves) {
  // Long keys (slots into a pool of shared bytes), and keys held in their heads alone.
  for (const cdx::key_format f :
       {cdx::key_format{16, ' '}, cdx::key_format{8, 0}, cdx::key_format{5, ' '}}) {
    SCOPED_TRACE(f.key_length);
    entries_survive_growth_sharing_and_moves(f);
  }
}

// The directory of leaves names the leaf a plain search of the first entries names, for keys
// that tie on their first eight bytes, their first sixteen, or entirely (the record number
// decides), and for keys before the first leaf and after the last; also where most keys
// begin with one of two stems, so that whole blocks of leaves tie on their first eight or
// sixteen bytes, as names do.
TEST(CdxLeafDirectory, NamesTheLastLeafNotAfterTheKey) {
  std::mt19937 random(11);
  struct directory_case {
    cdx::key_format format;
    size_t stem;  // the bytes most keys share with one of two stems; 0 for none
  };
  for (const directory_case c : {directory_case{{40, ' '}, 0}, directory_case{{12, ' '}, 0},
                                 directory_case{{8, 0}, 0}, directory_case{{40, ' '}, 11},
                                 directory_case{{40, ' '}, 19}}) {
    const cdx::key_format f = c.format;
    std::string stems[2];
    for (std::string& stem : stems)
      for (size_t i = 0; i < f.key_length; ++i) stem += "AB\x7F"[random() % 3];
    // A key like one before it: the same, or the same up to some byte from the eighth on.
    auto alike = [&](const std::vector<entry>& before) {
      std::string key = random_key(random, f);
      if (c.stem > 0 && random() % 8 != 0)
        key = stems[random() % 2].substr(0, c.stem) + key.substr(c.stem);
      if (before.empty() || random() % 2 == 0) return key;
      const std::string& other = before[random() % before.size()].first;
      const size_t keep = std::min<size_t>(f.key_length, 8 + random() % 12);
      return random() % 4 == 0 ? other : other.substr(0, keep) + key.substr(keep);
    };
    std::vector<entry> firsts;
    for (size_t i = 0; i < 9 * cdx_leaf_directory::block + 7; ++i)
      firsts.emplace_back(alike(firsts), 1 + random() % 50);
    std::sort(firsts.begin(), firsts.end());
    firsts.erase(std::unique(firsts.begin(), firsts.end()), firsts.end());
    cdx_leaf_directory directory;
    std::vector<cdx::node> leaves;
    for (size_t i = 0; i < firsts.size(); ++i) {
      leaves.emplace_back(f, cdx::node_leaf);
      leaves.back().push_back(view_of(firsts[i].first, f), firsts[i].second);
      directory.add(uint32_t(100 + i), leaves.back());
    }
    for (int i = 0; i < 20000; ++i) {
      const entry wanted{alike(firsts), uint32_t(random() % 52)};
      const auto past = std::upper_bound(firsts.begin(), firsts.end(), wanted);
      const size_t expected = past == firsts.begin() ? 0 : size_t(past - firsts.begin()) - 1;
      const cdx::key_view k = view_of(wanted.first, f);
      const cdx::search_key key{k, cdx::key_prefix(k, f.pad), wanted.second};
      ASSERT_EQ(directory.find(key, f.pad, f.key_length <= 8), 100 + expected)
          << "key length " << f.key_length << ", stem " << c.stem << ", search " << i;
    }
  }
}

}  // namespace
}  // namespace qr::xbase
