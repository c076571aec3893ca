#include "platform/xbase/cdx_tree.h"

#include <algorithm>
#include <cstring>

#include "platform/xbase/codes.h"

namespace qr::xbase {
namespace {

// A tree deeper than this is a loop in damaged pages, never a real tree.
constexpr size_t max_depth = 64;

const uint8_t* key_at(const cdx::node& n, size_t i, size_t len) { return &n.keys[i * len]; }

int compare_at(const cdx::node& n, size_t i, size_t len, std::string_view key, uint32_t recno) {
  const int c = std::memcmp(key_at(n, i, len), key.data(), len);
  if (c != 0) return c;
  return n.recnos[i] < recno ? -1 : n.recnos[i] > recno ? 1 : 0;
}

void insert_entry(cdx::node& n, size_t at, size_t len, const uint8_t* key, uint32_t recno,
                  uint32_t child, bool interior) {
  n.keys.insert(n.keys.begin() + std::ptrdiff_t(at * len), key, key + len);
  n.recnos.insert(n.recnos.begin() + std::ptrdiff_t(at), recno);
  if (interior) n.children.insert(n.children.begin() + std::ptrdiff_t(at), child);
}

void erase_entry(cdx::node& n, size_t at, size_t len) {
  n.keys.erase(n.keys.begin() + std::ptrdiff_t(at * len),
               n.keys.begin() + std::ptrdiff_t((at + 1) * len));
  n.recnos.erase(n.recnos.begin() + std::ptrdiff_t(at));
  if (!n.children.empty()) n.children.erase(n.children.begin() + std::ptrdiff_t(at));
}

// Moves entries [from, end) of `a` to the empty node `b`.
void move_tail(cdx::node& a, cdx::node& b, size_t from, size_t len) {
  b.keys.assign(a.keys.begin() + std::ptrdiff_t(from * len), a.keys.end());
  b.recnos.assign(a.recnos.begin() + std::ptrdiff_t(from), a.recnos.end());
  a.keys.resize(from * len);
  a.recnos.resize(from);
  if (!a.leaf()) {
    b.children.assign(a.children.begin() + std::ptrdiff_t(from), a.children.end());
    a.children.resize(from);
  }
}

}  // namespace

size_t cdx_tree::lower_bound(const cdx::node& n, std::string_view key, uint32_t recno) const {
  size_t lo = 0, hi = n.count();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (compare_at(n, mid, format_.key_length, key, recno) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

size_t cdx_tree::stored_at(const cdx::node& n, size_t i) const {
  const size_t len = format_.key_length;
  return cdx::stored_key_bytes(format_, i == 0 ? nullptr : key_at(n, i - 1, len), key_at(n, i, len));
}

void cdx_tree::count_stored(cdx::node& n) const {
  size_t bytes = 0;
  uint32_t max_recno = 0;
  for (size_t i = 0; i < n.count(); ++i) {
    bytes += stored_at(n, i);
    max_recno = std::max(max_recno, n.recnos[i]);
  }
  n.stored_bytes = int32_t(bytes);
  n.max_recno = max_recno;
}

bool cdx_tree::leaf_fits(cdx::node& n) const {
  if (n.stored_bytes < 0) count_stored(n);
  return size_t(n.stored_bytes) + n.count() * cdx::exterior_entry_bytes(format_, n.max_recno) <=
         cdx::exterior_space;
}

// Inserts into a leaf, keeping its stored byte count: only the new entry and the one after it
// (whose shared prefix is now counted against the new one) change.
void cdx_tree::leaf_insert(cdx::node& n, size_t at, std::string_view key, uint32_t recno) {
  const bool known = n.stored_bytes >= 0;
  const size_t old_next = known && at < n.count() ? stored_at(n, at) : 0;
  insert_entry(n, at, format_.key_length, reinterpret_cast<const uint8_t*>(key.data()), recno, 0,
               false);
  if (!known) return;
  const size_t new_next = at + 1 < n.count() ? stored_at(n, at + 1) : 0;
  n.stored_bytes += int32_t(int64_t(stored_at(n, at)) + int64_t(new_next) - int64_t(old_next));
  n.max_recno = std::max(n.max_recno, recno);
}

void cdx_tree::leaf_erase(cdx::node& n, size_t at) {
  const bool known = n.stored_bytes >= 0;
  const size_t old_here = known ? stored_at(n, at) : 0;
  const size_t old_next = known && at + 1 < n.count() ? stored_at(n, at + 1) : 0;
  erase_entry(n, at, format_.key_length);
  if (!known) return;
  const size_t new_next = at < n.count() ? stored_at(n, at) : 0;
  n.stored_bytes += int32_t(int64_t(new_next) - int64_t(old_here) - int64_t(old_next));
}

int cdx_tree::descend(std::string_view key, uint32_t recno, bool clamp, std::vector<step>& path,
                      uint32_t& leaf_offset, cdx::node*& leaf) {
  path.clear();
  uint32_t offset = root_;
  for (;;) {
    cdx::node* n = nullptr;
    int rc = load(offset, n);
    if (rc != code::success) return rc;
    if (n->leaf()) {
      leaf_offset = offset;
      leaf = n;
      return code::success;
    }
    if (n->count() == 0 || path.size() >= max_depth) return code::err_corrupt;
    size_t i = lower_bound(*n, key, recno);
    if (i == n->count()) {
      if (!clamp) {
        leaf = nullptr;
        return code::eof;
      }
      i = n->count() - 1;
    }
    path.push_back(step{offset, i});
    offset = n->children[i];
  }
}

int cdx_tree::seek(std::string_view key, uint32_t recno, tree_position& pos) {
  uint32_t leaf_offset = cdx::no_page;
  cdx::node* leaf = nullptr;
  int rc = descend(key, recno, false, path_, leaf_offset, leaf);
  if (rc != code::success) return rc;
  pos = tree_position{leaf_offset, lower_bound(*leaf, key, recno)};
  if (pos.index < leaf->count()) return code::success;
  // Past the last entry of this leaf (only when its bound in the parent is stale): move on.
  return next(pos) == code::success ? code::success : code::eof;
}

int cdx_tree::edge(bool last, tree_position& pos) {
  uint32_t offset = root_;
  for (size_t depth = 0;; ++depth) {
    cdx::node* n = nullptr;
    int rc = load(offset, n);
    if (rc != code::success) return rc;
    if (n->leaf()) {
      if (n->count() == 0) {
        // Only an empty root leaf may be empty.
        if (depth == 0) return code::eof;
        return code::err_corrupt;
      }
      pos = tree_position{offset, last ? n->count() - 1 : 0};
      return code::success;
    }
    if (n->count() == 0 || depth >= max_depth) return code::err_corrupt;
    offset = last ? n->children.back() : n->children.front();
  }
}

int cdx_tree::first(tree_position& pos) { return edge(false, pos); }
int cdx_tree::last(tree_position& pos) { return edge(true, pos); }

int cdx_tree::next(tree_position& pos) {
  cdx::node* n = nullptr;
  int rc = load(pos.leaf, n);
  if (rc != code::success) return rc;
  if (!n->leaf()) return code::err_corrupt;
  if (pos.index + 1 < n->count()) {
    ++pos.index;
    return code::success;
  }
  for (size_t hops = 0; n->right != cdx::no_page; ++hops) {
    const uint32_t right = n->right;
    if ((rc = load(right, n)) != code::success) return rc;
    if (!n->leaf() || hops > 1024) return code::err_corrupt;
    if (n->count() > 0) {
      pos = tree_position{right, 0};
      return code::success;
    }
  }
  return code::eof;
}

int cdx_tree::prev(tree_position& pos) {
  cdx::node* n = nullptr;
  int rc = load(pos.leaf, n);
  if (rc != code::success) return rc;
  if (!n->leaf()) return code::err_corrupt;
  if (pos.index > 0 && pos.index <= n->count()) {
    --pos.index;
    return code::success;
  }
  for (size_t hops = 0; n->left != cdx::no_page; ++hops) {
    const uint32_t left = n->left;
    if ((rc = load(left, n)) != code::success) return rc;
    if (!n->leaf() || hops > 1024) return code::err_corrupt;
    if (n->count() > 0) {
      pos = tree_position{left, n->count() - 1};
      return code::success;
    }
  }
  return code::bof;
}

int cdx_tree::entry(const tree_position& pos, std::string& key, uint32_t& recno) {
  cdx::node* n = nullptr;
  int rc = load(pos.leaf, n);
  if (rc != code::success) return rc;
  if (!n->leaf() || pos.index >= n->count()) return code::err_corrupt;
  key.assign(reinterpret_cast<const char*>(key_at(*n, pos.index, format_.key_length)),
             format_.key_length);
  recno = n->recnos[pos.index];
  return code::success;
}

// Sets the bound of path[level]'s entry to the largest entry of `child`, and so on upwards
// while that entry is the last of its node.
int cdx_tree::set_bounds(const std::vector<step>& path, size_t level, const cdx::node& child) {
  if (child.count() == 0) return code::success;
  const size_t len = format_.key_length;
  const uint8_t* key = key_at(child, child.count() - 1, len);
  const uint32_t recno = child.recnos.back();
  for (size_t l = level + 1; l-- > 0;) {
    cdx::node* parent = nullptr;
    int rc = load(path[l].offset, parent);
    if (rc != code::success) return rc;
    const size_t i = path[l].index;
    if (i >= parent->count()) return code::err_corrupt;
    std::memcpy(&parent->keys[i * len], key, len);
    parent->recnos[i] = recno;
    pages_.mark_dirty(path[l].offset);
    if (i + 1 != parent->count()) break;
  }
  return code::success;
}

int cdx_tree::insert(std::string_view key, uint32_t recno) {
  if (key.size() != format_.key_length || recno == 0) return code::err_record;
  uint32_t leaf_offset = cdx::no_page;
  cdx::node* leaf = nullptr;
  int rc = descend(key, recno, true, path_, leaf_offset, leaf);
  if (rc != code::success) return rc;
  const size_t at = lower_bound(*leaf, key, recno);
  leaf_insert(*leaf, at, key, recno);
  pages_.mark_dirty(leaf_offset);
  const bool at_end = at + 1 == leaf->count();
  if (at_end && !path_.empty() && (rc = set_bounds(path_, path_.size() - 1, *leaf)) != code::success)
    return rc;
  if (leaf_fits(*leaf)) return code::success;
  return split(path_, leaf_offset, leaf, at_end && leaf->right == cdx::no_page);
}

// Splits an overfull node in two (the new one to its right) and enters the new node into the
// parent, splitting upwards as far as needed. A node that overflowed by an entry appended at
// the right edge of the tree keeps all but that entry, so that ascending loads fill nodes.
int cdx_tree::split(std::vector<step>& path, uint32_t offset, cdx::node* n, bool at_end) {
  const size_t len = format_.key_length;
  for (;;) {
    const bool was_root = n->root();
    const uint16_t kind = uint16_t(n->attributes & cdx::node_leaf);
    uint32_t right_offset = cdx::no_page;
    cdx::node* right = nullptr;
    int rc = pages_.allocate(format_, kind, right_offset, right);
    if (rc != code::success) return rc;
    if ((rc = load(offset, n)) != code::success) return rc;  // allocate may reuse the map
    const size_t from = at_end ? n->count() - 1 : n->count() / 2;
    move_tail(*n, *right, from, len);
    n->stored_bytes = right->stored_bytes = -1;
    right->left = offset;
    right->right = n->right;
    if (n->right != cdx::no_page) {
      cdx::node* far = nullptr;
      if ((rc = load(n->right, far)) != code::success) return rc;
      far->left = right_offset;
      pages_.mark_dirty(n->right);
      if ((rc = load(offset, n)) != code::success) return rc;
      if ((rc = load(right_offset, right)) != code::success) return rc;
    }
    n->right = right_offset;
    n->attributes = kind;
    pages_.mark_dirty(offset);

    if (was_root) {
      uint32_t root_offset = cdx::no_page;
      cdx::node* root = nullptr;
      if ((rc = pages_.allocate(format_, cdx::node_root, root_offset, root)) != code::success)
        return rc;
      if ((rc = load(offset, n)) != code::success || (rc = load(right_offset, right)) != code::success)
        return rc;
      insert_entry(*root, 0, len, key_at(*n, n->count() - 1, len), n->recnos.back(), offset, true);
      insert_entry(*root, 1, len, key_at(*right, right->count() - 1, len), right->recnos.back(),
                   right_offset, true);
      root_ = root_offset;
      return code::success;
    }

    // The parent's entry for this node now leads to the right half (its bound is unchanged);
    // the left half gets a new entry before it.
    const step up = path.back();
    path.pop_back();
    cdx::node* parent = nullptr;
    if ((rc = load(up.offset, parent)) != code::success) return rc;
    if ((rc = load(offset, n)) != code::success) return rc;
    if (up.index >= parent->count()) return code::err_corrupt;
    parent->children[up.index] = right_offset;
    insert_entry(*parent, up.index, len, key_at(*n, n->count() - 1, len), n->recnos.back(), offset,
                 true);
    pages_.mark_dirty(up.offset);
    if (parent->count() <= cdx::interior_capacity(format_)) return code::success;
    at_end = at_end && up.index + 2 == parent->count() && parent->right == cdx::no_page;
    offset = up.offset;
    n = parent;
  }
}

// Takes a node out of its level's chain of siblings and frees its page.
int cdx_tree::unlink(uint32_t offset, const cdx::node& n) {
  const uint32_t left = n.left, right = n.right;
  int rc = code::success;
  cdx::node* side = nullptr;
  if (left != cdx::no_page) {
    if ((rc = load(left, side)) != code::success) return rc;
    side->right = right;
    pages_.mark_dirty(left);
  }
  if (right != cdx::no_page) {
    if ((rc = load(right, side)) != code::success) return rc;
    side->left = left;
    pages_.mark_dirty(right);
  }
  return pages_.release(offset);
}

// The child at the end of `path` became empty and was freed: remove its entry upwards.
int cdx_tree::remove_child(std::vector<step>& path) {
  const size_t len = format_.key_length;
  while (!path.empty()) {
    const step up = path.back();
    path.pop_back();
    cdx::node* parent = nullptr;
    int rc = load(up.offset, parent);
    if (rc != code::success) return rc;
    if (up.index >= parent->count()) return code::err_corrupt;
    erase_entry(*parent, up.index, len);
    pages_.mark_dirty(up.offset);
    if (parent->count() > 0) {
      if (up.index == parent->count() && !path.empty())
        return set_bounds(path, path.size() - 1, *parent);
      return code::success;
    }
    if (parent->root()) {
      // An interior root without children becomes an empty root leaf.
      parent->attributes = cdx::node_root | cdx::node_leaf;
      parent->children.clear();
      return code::success;
    }
    const cdx::node emptied = *parent;
    if ((rc = unlink(up.offset, emptied)) != code::success) return rc;
  }
  return code::success;
}

int cdx_tree::erase(std::string_view key, uint32_t recno) {
  if (key.size() != format_.key_length) return code::err_record;
  uint32_t leaf_offset = cdx::no_page;
  cdx::node* leaf = nullptr;
  int rc = descend(key, recno, false, path_, leaf_offset, leaf);
  if (rc == code::eof) return code::err_record;
  if (rc != code::success) return rc;
  const size_t at = lower_bound(*leaf, key, recno);
  if (at >= leaf->count() || compare_at(*leaf, at, format_.key_length, key, recno) != 0)
    return code::err_record;
  leaf_erase(*leaf, at);
  pages_.mark_dirty(leaf_offset);
  if (leaf->count() > 0) {
    if (at == leaf->count() && !path_.empty()) return set_bounds(path_, path_.size() - 1, *leaf);
    return code::success;
  }
  if (leaf->root()) return code::success;
  const cdx::node emptied = *leaf;
  if ((rc = unlink(leaf_offset, emptied)) != code::success) return rc;
  return remove_child(path_);
}

int cdx_tree::create_empty(cdx_pages& pages, cdx::key_format format, uint32_t& root) {
  cdx::node n;
  n.attributes = cdx::node_root | cdx::node_leaf;
  uint8_t page[cdx::page_size];
  int rc = cdx::encode_node(n, format, std::span<uint8_t, cdx::page_size>(page));
  if (rc != code::success) return rc;
  const uint32_t offset = pages.claim_end(1);
  if ((rc = pages.write_page(offset, page, sizeof page)) == code::success) root = offset;
  return rc;
}

void sorted_entries::sort(size_t key_length) {
  order.resize(recnos.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int c = std::memcmp(&keys[a * key_length], &keys[b * key_length], key_length);
    return c != 0 ? c < 0 : recnos[a] < recnos[b];
  });
}

int cdx_tree::build(cdx_pages& pages, cdx::key_format format, const sorted_entries& entries,
                    uint32_t& root) {
  if (entries.order.empty()) return create_empty(pages, format, root);
  const size_t len = format.key_length;
  // Each level: nodes are filled in order, each written once its right neighbour is known.
  struct bound {
    std::string key;
    uint32_t recno;
    uint32_t child;
  };
  std::vector<bound> level;
  uint8_t page[cdx::page_size];
  auto write = [&](const cdx::node& n, uint32_t offset) {
    int rc = cdx::encode_node(n, format, std::span<uint8_t, cdx::page_size>(page));
    return rc == code::success ? pages.write_page(offset, page, sizeof page) : rc;
  };
  auto last_bound = [&](const cdx::node& n, uint32_t offset) {
    return bound{std::string(reinterpret_cast<const char*>(&n.keys[n.keys.size() - len]), len),
                 n.recnos.back(), offset};
  };

  // Leaves.
  cdx::node n;
  n.attributes = cdx::node_leaf;
  uint32_t offset = pages.claim_end(1);
  size_t bytes = 0;
  uint32_t max_recno = 1;
  for (const uint32_t e : entries.order) {
    const uint8_t* key = &entries.keys[size_t(e) * len];
    const uint32_t recno = entries.recnos[e];
    if (recno == 0) return code::err_record;
    uint32_t next_max = std::max(max_recno, recno);
    size_t stored =
        cdx::stored_key_bytes(format, n.count() ? &n.keys[n.keys.size() - len] : nullptr, key);
    if (n.count() > 0 && bytes + stored + (n.count() + 1) * cdx::exterior_entry_bytes(format, next_max) >
                             cdx::exterior_space) {
      const uint32_t next_offset = pages.claim_end(1);
      n.right = next_offset;
      level.push_back(last_bound(n, offset));
      int rc = write(n, offset);
      if (rc != code::success) return rc;
      n = cdx::node{};
      n.attributes = cdx::node_leaf;
      n.left = offset;
      offset = next_offset;
      bytes = 0;
      next_max = recno;
      stored = cdx::stored_key_bytes(format, nullptr, key);
    }
    n.keys.insert(n.keys.end(), key, key + len);
    n.recnos.push_back(recno);
    bytes += stored;
    max_recno = next_max;
  }
  level.push_back(last_bound(n, offset));
  if (level.size() == 1) n.attributes |= cdx::node_root;
  int rc = write(n, offset);
  if (rc != code::success) return rc;

  // Interior levels until one node holds them all.
  const size_t capacity = cdx::interior_capacity(format);
  while (level.size() > 1) {
    std::vector<bound> upper;
    const size_t nodes = (level.size() + capacity - 1) / capacity;
    const uint32_t first = pages.claim_end(nodes);
    for (size_t k = 0; k < nodes; ++k) {
      cdx::node in;
      in.attributes = nodes == 1 ? cdx::node_root : cdx::node_index;
      const uint32_t at = first + uint32_t(k * cdx::page_size);
      in.left = k == 0 ? cdx::no_page : at - uint32_t(cdx::page_size);
      in.right = k + 1 == nodes ? cdx::no_page : at + uint32_t(cdx::page_size);
      // Spread evenly so that no node is left with a single entry.
      const size_t begin = level.size() * k / nodes, end = level.size() * (k + 1) / nodes;
      for (size_t i = begin; i < end; ++i)
        insert_entry(in, in.count(), len, reinterpret_cast<const uint8_t*>(level[i].key.data()),
                     level[i].recno, level[i].child, true);
      upper.push_back(bound{level[end - 1].key, level[end - 1].recno, at});
      if ((rc = write(in, at)) != code::success) return rc;
    }
    level = std::move(upper);
  }
  root = level.front().child;
  return code::success;
}

}  // namespace qr::xbase
