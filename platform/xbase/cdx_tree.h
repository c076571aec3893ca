#pragma once
// The B-tree of one tag inside a compound index: entries (key, record number) in key order,
// record number breaking ties. Interior entries carry the largest entry of the subtree below
// them. Works on the pages of platform/xbase/cdx_pages.h; changes need the table lock (the
// owner ensures it), lookups do not.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/cdx_leaf_directory.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/cdx_pages.h"

namespace qr::xbase {

// A place in the leaves: the leaf page and the entry in it.
struct tree_position {
  uint32_t leaf = cdx::no_page;
  size_t index = 0;
};

// Entries for bulk building: keys one after another (key_length bytes each), their record
// numbers, and the order in which they go into the tree.
struct sorted_entries {
  std::vector<uint8_t> keys;
  std::vector<uint32_t> recnos;
  std::vector<uint32_t> order;

  // Sorts `order` by key, then record number.
  void sort(size_t key_length);
};

// A step down a tree: the interior node and the entry followed in it.
struct tree_step {
  uint32_t offset;
  size_t index;
};

// Room a tree uses while it changes, kept with the hints of a tag that is written to, so that
// an insert goes to the allocator only when a path grows deeper than any before.
struct tree_scratch {
  std::vector<tree_step> path;
  std::vector<tree_step> neighbour_path;
  std::vector<size_t> split_sums;
};

// The leaves a tag's latest inserts went to. An insert that lands beside one of them (at the
// end of a run of equal keys, as rows appended with a repeated key do, or at either end of the
// tree, as rows appended in key order do) is placed without a search from the root. Kept by
// the owner per tag; hints of an older cache generation are dropped, and a hint is only ever
// trusted after the leaf it names was checked to hold the place.
//
// Inserts in no order (names, hashes) instead use a directory of the tag's leaves by their
// first keys, made when the hints keep missing: a tree of long keys holds two entries in an
// interior node and is some twenty levels deep at a million entries, too many trips to memory
// for each insert. The directory is made anew when splits have left it too far behind; the
// leaf it names is checked like a hint's.
// Where the directory of leaves says an insert goes, found ahead of the insert
// (cdx_tree::plan_insert()): only where the insert starts looking, and only while the
// directory and the pages' owners are those it was found with.
struct insert_plan {
  uint32_t leaf = cdx::no_page;
  uint64_t generation = 0;  // of the pages
  uint32_t directory = 0;   // the directory's making (insert_hints::directories_made)
  // The key's significant bytes, as the plan found them (long keys are mostly pad bytes,
  // looked at once rather than twice); none_known when the plan did not look.
  static constexpr uint16_t none_known = UINT16_MAX;
  uint16_t significant = none_known;
};

struct insert_hints {
  static constexpr size_t size = 2;
  uint32_t leaves[size] = {cdx::no_page, cdx::no_page};
  uint64_t generation = 0;
  uint32_t misses = 0;  // inserts in a row no hint placed
  uint32_t tries = 0;
  cdx_leaf_directory directory;
  size_t directory_cost = 0;  // leaves walked past it, and inserts it failed, since made
  uint32_t directories_made = 0;  // tells a plan made from an older directory
  // The path from the root down the right edge to the last leaf, as last walked, kept while
  // the tree keeps its shape (no node split, shifted or freed since): rows appended in key
  // order land there every time, and each would otherwise walk it again.
  std::vector<tree_step> spine;
  uint32_t spine_leaf = cdx::no_page;
  // The bounds along the spine are behind the last leaf's last entry: inserts at the end of
  // the tree leave them to cdx_tree::settle_bounds(), rather than rewrite an entry on every
  // level for every row.
  bool spine_behind = false;
  // The leaf the last erase took an entry from, while no page changed owner since: rows
  // changed in record order take their entries out of one leaf after another.
  uint32_t erase_leaf = cdx::no_page;
  uint64_t erase_generation = 0;
  tree_scratch scratch;
};

class cdx_tree {
 public:
  // `root` is the tag's root page, updated in place when the root changes. `hints`, when
  // given, speed up inserts.
  cdx_tree(cdx_pages& pages, cdx::key_format format, uint32_t& root, insert_hints* hints = nullptr)
      : pages_(pages),
        format_(format),
        root_(root),
        hints_(hints),
        scratch_(hints != nullptr ? hints->scratch : own_scratch_.emplace()) {}
  cdx_tree(const cdx_tree&) = delete;
  cdx_tree& operator=(const cdx_tree&) = delete;

  // Keys given to these calls have key_length bytes.
  // The first entry not before (key, recno): code::success, or code::eof when there is none.
  int seek(std::string_view key, uint32_t recno, tree_position& pos);
  int first(tree_position& pos);
  int last(tree_position& pos);
  // The next or previous entry: code::success, code::eof past the last, code::bof before the
  // first (the position then stays).
  int next(tree_position& pos);
  int prev(tree_position& pos);
  // The entry at a position.
  int entry(const tree_position& pos, std::string& key, uint32_t& recno);

  // `plan`, when given, was made for the same key and record number by plan_insert().
  int insert(std::string_view key, uint32_t recno, const insert_plan* plan = nullptr);
  // Ahead of insert(key, recno): finds the leaf the directory of leaves names for it, if the
  // insert will use the directory, and asks the processor to fetch where the cache keeps it;
  // fetch_planned() then asks for the next step (cdx_pages::prefetch()), best a while later.
  // Changes nothing: inserts planned some rows ahead of their making so find their leaves in
  // the processor's cache rather than wait for memory one after another.
  insert_plan plan_insert(std::string_view key, uint32_t recno);
  static void fetch_planned(const cdx_pages& pages, const insert_plan& plan,
                            cdx_pages::fetch_step what) {
    if (plan.leaf != cdx::no_page && plan.generation == pages.generation())
      pages.prefetch(plan.leaf, what);
  }
  // Whether `key` comes after every key of the tree, known from the last leaf the hints
  // remember while it is cached; false when it does not or that is not known. Rows appended
  // in the order of a unique key so learn that the key is not taken without a search.
  bool known_after_last(std::string_view key);
  // code::success, or code::err_record when the entry is not there.
  int erase(std::string_view key, uint32_t recno);
  // Brings the bounds that inserts at the end of the tree left behind (insert_hints) up to
  // date: needed before the tree is searched without its hints, or its pages are written.
  int settle_bounds();

  // Writes a new tree of `entries` (sorted) into fresh pages at the end of the file, not
  // through the cache, and sets the root. Leaves are filled, so bulk loads stay compact.
  static int build(cdx_pages& pages, cdx::key_format format, const sorted_entries& entries,
                   uint32_t& root);
  // An empty tree: one root leaf.
  static int create_empty(cdx_pages& pages, cdx::key_format format, uint32_t& root);

 private:
  using step = tree_step;
  // Where an insert goes: the leaf and the entry before which it goes in; when have_path,
  // the hints' spine leads there (on_spine: the leaf is the last) or else path_ does.
  struct placement {
    uint32_t offset = cdx::no_page;
    cdx::node* leaf = nullptr;
    size_t at = 0;
    bool have_path = false;
    bool on_spine = false;
  };
  // How an overfull node is split: in halves, or (for entries arriving at either end of the
  // tree in order) so that the old node keeps all but the new entry, or only the new one.
  enum class split_kind { halves, keep_all_but_last, keep_first };

  int descend(const cdx::search_key& key, bool clamp, std::vector<step>& path,
              uint32_t& leaf_offset, cdx::node*& leaf);
  int load(uint32_t offset, cdx::node*& out) { return pages_.load(offset, format_, out); }
  cdx::search_key search(std::string_view key, uint32_t recno) const {
    return search_key_of(cdx::significant(reinterpret_cast<const uint8_t*>(key.data()), format_),
                         recno);
  }
  cdx::search_key search_key_of(cdx::key_view significant, uint32_t recno) const {
    return cdx::search_key{significant, cdx::key_prefix(significant, format_.pad), recno};
  }
  size_t stored_at(const cdx::node& n, size_t i) const;
  void count_stored(cdx::node& n) const;
  bool leaf_fits(cdx::node& n) const;
  void leaf_insert(cdx::node& n, size_t at, cdx::key_view key, uint32_t recno);
  void leaf_erase(cdx::node& n, size_t at);
  bool place_by_hint(const cdx::search_key& key, placement& out);
  bool place_by_directory(const cdx::search_key& key, const insert_plan* plan, placement& out);
  bool build_directory();
  bool try_leaf(uint32_t offset, const cdx::search_key& key, size_t hops, placement& out,
                size_t& walked);
  bool right_spine(uint32_t leaf_offset);
  void remember(uint32_t leaf_offset);
  // The tree changes shape: paths remembered may lead elsewhere now.
  void reshaped() {
    if (hints_ != nullptr) hints_->spine_leaf = cdx::no_page;
  }
  int set_bounds(const std::vector<step>& path, size_t level, const cdx::node& child);
  size_t leaf_split_point(const cdx::node& n, size_t preferred);
  int split(std::vector<step>& path, uint32_t offset, cdx::node* n, split_kind kind);
  int shift_to_neighbour(const std::vector<step>& path, uint32_t offset, cdx::node& n, bool& moved);
  int unlink(uint32_t offset, uint32_t left, uint32_t right);
  int remove_child(std::vector<step>& path);
  int edge(bool last, tree_position& pos);

  cdx_pages& pages_;
  cdx::key_format format_;
  uint32_t& root_;
  insert_hints* hints_;
  // For a tree without hints. Made only then: a tree is made for each insert of each tag,
  // and three vectors made and dropped every time cost about what the insert's search does.
  std::optional<tree_scratch> own_scratch_;
  tree_scratch& scratch_;
  std::vector<step>& path_ = scratch_.path;
  std::vector<step>& neighbour_path_ = scratch_.neighbour_path;
  std::vector<size_t>& split_sums_ = scratch_.split_sums;
};

}  // namespace qr::xbase
