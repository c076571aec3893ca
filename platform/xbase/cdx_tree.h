#pragma once
// The B-tree of one tag inside a compound index: entries (key, record number) in key order,
// record number breaking ties. Interior entries carry the largest entry of the subtree below
// them. Works on the pages of platform/xbase/cdx_pages.h; changes need the table lock (the
// owner ensures it), lookups do not.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/cdx_format.h"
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

class cdx_tree {
 public:
  // `root` is the tag's root page, updated in place when the root changes.
  cdx_tree(cdx_pages& pages, cdx::key_format format, uint32_t& root)
      : pages_(pages), format_(format), root_(root) {}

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

  int insert(std::string_view key, uint32_t recno);
  // code::success, or code::err_record when the entry is not there.
  int erase(std::string_view key, uint32_t recno);

  // Writes a new tree of `entries` (sorted) into fresh pages at the end of the file, not
  // through the cache, and sets the root. Leaves are filled, so bulk loads stay compact.
  static int build(cdx_pages& pages, cdx::key_format format, const sorted_entries& entries,
                   uint32_t& root);
  // An empty tree: one root leaf.
  static int create_empty(cdx_pages& pages, cdx::key_format format, uint32_t& root);

 private:
  struct step {
    uint32_t offset;
    size_t index;
  };
  int descend(std::string_view key, uint32_t recno, bool clamp, std::vector<step>& path,
              uint32_t& leaf_offset, cdx::node*& leaf);
  int load(uint32_t offset, cdx::node*& out) { return pages_.load(offset, format_, out); }
  size_t lower_bound(const cdx::node& n, std::string_view key, uint32_t recno) const;
  size_t stored_at(const cdx::node& n, size_t i) const;
  void count_stored(cdx::node& n) const;
  bool leaf_fits(cdx::node& n) const;
  void leaf_insert(cdx::node& n, size_t at, std::string_view key, uint32_t recno);
  void leaf_erase(cdx::node& n, size_t at);
  int set_bounds(const std::vector<step>& path, size_t level, const cdx::node& child);
  int split(std::vector<step>& path, uint32_t offset, cdx::node* n, bool at_end);
  int unlink(uint32_t offset, const cdx::node& n);
  int remove_child(std::vector<step>& path);
  int edge(bool last, tree_position& pos);

  cdx_pages& pages_;
  cdx::key_format format_;
  uint32_t& root_;
  std::vector<step> path_;  // scratch
};

}  // namespace qr::xbase
