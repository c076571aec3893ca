#include "platform/xbase/cdx_tree.h"

#include <algorithm>
#include <cstring>

#include "platform/xbase/codes.h"

namespace qr::xbase {
namespace {

// A tree deeper than this is a loop in damaged pages, never a real tree.
constexpr size_t max_depth = 64;
// After this many inserts in a row that no hint placed (keys in no order), hints are tried
// only on one insert in hint_retry, so that they cost next to nothing where they cannot help.
constexpr uint32_t hint_patience = 16;
constexpr uint32_t hint_retry = 32;
// The leaves walked past the leaf directory's entries (or counted for a failed insert) before
// it is made anew, at least; and the leaves a walk from the one it names may go right.
constexpr size_t directory_patience = 64;
constexpr size_t directory_hops = 4;

}  // namespace

size_t cdx_tree::stored_at(const cdx::node& n, size_t i) const {
  const cdx::key_view k = n.key(i);
  return i == 0 ? k.size : k.size - cdx::shared_prefix(n.key(i - 1), k, format_.pad);
}

void cdx_tree::count_stored(cdx::node& n) const {
  size_t bytes = 0;
  uint32_t max_recno = 0;
  for (size_t i = 0; i < n.count(); ++i) {
    bytes += stored_at(n, i);
    max_recno = std::max(max_recno, n.recno(i));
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
// (whose shared prefix is now counted against the new one) change. Counted from the
// neighbours' keys before the insert moves them.
void cdx_tree::leaf_insert(cdx::node& n, size_t at, cdx::key_view key, uint32_t recno) {
  if (n.stored_bytes < 0) {
    n.insert(at, key, recno);
    return;
  }
  const size_t count = n.count();
  int64_t change = int64_t(key.size);
  if (at > 0) {
    const cdx::key_view before = n.key(at - 1);
    change -= int64_t(cdx::shared_prefix(before, key, format_.pad));
    if (at < count) {
      // The entry after stored its bytes against the one before; now against the new one.
      const cdx::key_view after = n.key(at);
      change += int64_t(cdx::shared_prefix(before, after, format_.pad)) -
                int64_t(cdx::shared_prefix(key, after, format_.pad));
    }
  } else if (at < count) {
    change -= int64_t(cdx::shared_prefix(key, n.key(0), format_.pad));
  }
  n.insert(at, key, recno);
  n.stored_bytes += int32_t(change);
  n.max_recno = std::max(n.max_recno, recno);
}

void cdx_tree::leaf_erase(cdx::node& n, size_t at) {
  const bool known = n.stored_bytes >= 0;
  const size_t old_here = known ? stored_at(n, at) : 0;
  const size_t old_next = known && at + 1 < n.count() ? stored_at(n, at + 1) : 0;
  n.erase(at);
  if (!known) return;
  const size_t new_next = at < n.count() ? stored_at(n, at) : 0;
  n.stored_bytes += int32_t(int64_t(new_next) - int64_t(old_here) - int64_t(old_next));
}

int cdx_tree::descend(const cdx::search_key& key, bool clamp, std::vector<step>& path,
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
    n->prefetch();
    size_t i = n->lower_bound(key);
    if (i == n->count()) {
      if (!clamp) {
        leaf = nullptr;
        return code::eof;
      }
      i = n->count() - 1;
    }
    path.push_back(step{offset, i});
    offset = n->child(i);
  }
}

int cdx_tree::seek(std::string_view key, uint32_t recno, tree_position& pos) {
  uint32_t leaf_offset = cdx::no_page;
  cdx::node* leaf = nullptr;
  const cdx::search_key k = search(key, recno);
  int rc = settle_bounds();
  if (rc == code::success) rc = descend(k, false, path_, leaf_offset, leaf);
  if (rc != code::success) return rc;
  pos = tree_position{leaf_offset, leaf->lower_bound(k)};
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
    offset = n->child(last ? n->count() - 1 : 0);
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
  n->full_key(pos.index, key);
  recno = n->recno(pos.index);
  return code::success;
}

// Sets the bound of path[level]'s entry to the largest entry of `child`, and so on upwards
// while that entry is the last of its node.
int cdx_tree::set_bounds(const std::vector<step>& path, size_t level, const cdx::node& child) {
  if (child.count() == 0) return code::success;
  const cdx::key_view key = child.key(child.count() - 1);
  const uint32_t recno = child.recno(child.count() - 1);
  for (size_t l = level + 1; l-- > 0;) {
    cdx::node* parent = nullptr;
    int rc = load(path[l].offset, parent);
    if (rc != code::success) return rc;
    const size_t i = path[l].index;
    if (i >= parent->count()) return code::err_corrupt;
    parent->set_entry(i, key, recno);
    pages_.mark_dirty(path[l].offset);
    if (i + 1 != parent->count()) break;
  }
  return code::success;
}

int cdx_tree::settle_bounds() {
  if (hints_ == nullptr || !hints_->spine_behind) return code::success;
  insert_hints& h = *hints_;
  h.spine_behind = false;
  // Pages that changed owner since belong to another tree now (a rebuild made this one anew).
  if (h.generation != pages_.generation()) return code::success;
  // The spine is dropped only once it is settled (split() settles first).
  if (h.spine_leaf == cdx::no_page || h.spine.empty() || h.spine.front().offset != root_)
    return code::err_corrupt;
  cdx::node* leaf = nullptr;
  const int rc = load(h.spine_leaf, leaf);
  return rc == code::success ? set_bounds(h.spine, h.spine.size() - 1, *leaf) : rc;
}

// Is `leaf_offset` the last leaf? Leaves the path down the right edge of the tree to it in
// the hints' spine (and walked anew, in path_ too).
bool cdx_tree::right_spine(uint32_t leaf_offset) {
  if (hints_ != nullptr && hints_->spine_leaf == leaf_offset && !hints_->spine.empty() &&
      hints_->spine.front().offset == root_)
    return true;
  path_.clear();
  uint32_t offset = root_;
  for (;;) {
    cdx::node* n = nullptr;
    if (load(offset, n) != code::success) return false;
    if (n->leaf()) {
      if (offset != leaf_offset) return false;
      if (hints_ != nullptr) {
        hints_->spine = path_;
        hints_->spine_leaf = leaf_offset;
      }
      return true;
    }
    if (n->count() == 0 || path_.size() >= max_depth) return false;
    path_.push_back(step{offset, n->count() - 1});
    offset = n->child(n->count() - 1);
  }
}

bool cdx_tree::known_after_last(std::string_view key) {
  if (hints_ == nullptr || key.size() != format_.key_length) return false;
  const insert_hints& h = *hints_;
  // Hints of another generation may name pages another tree has taken since.
  if (h.generation != pages_.generation()) return false;
  // The last leaf is the spine's, or (the spine is dropped whenever the tree changes shape,
  // as a split of the last leaf does) the leaf the latest insert went to when none follows
  // it: a leaf of this tree, as its pages have stayed this tree's.
  for (const uint32_t leaf : {h.spine_leaf, h.leaves[0]}) {
    if (leaf == cdx::no_page) continue;
    const cdx::node* n = pages_.cached(leaf, format_);
    if (n == nullptr || !n->leaf() || n->right != cdx::no_page || n->count() == 0) continue;
    const cdx::key_view k =
        cdx::significant(reinterpret_cast<const uint8_t*>(key.data()), format_);
    return cdx::compare_keys(n->key(n->count() - 1), k, format_.pad) < 0;
  }
  return false;
}

// Places the entry in the cached leaf `offset` when that is where it belongs: between the
// leaf's first and last entries, or just before its first (the leaf before it ends below the
// entry), or just after its last (at the end of the tree) or at the start of the leaf after;
// failing those, tries up to `hops` leaves further right. Only cached leaves are looked at.
bool cdx_tree::try_leaf(uint32_t offset, const cdx::search_key& key, size_t hops, placement& out,
                        size_t& walked) {
  // Not fetched ahead here: a hint's leaf was used by the insert before, and a leaf the
  // directory names was planned rows ago (plan_insert()).
  cdx::node* n = pages_.cached(offset, format_);
  if (n == nullptr || !n->leaf() || n->count() == 0) return false;
  if (n->compare(0, key) > 0) {
    if (n->left != cdx::no_page) {
      const cdx::node* before = pages_.cached(n->left, format_);
      if (before == nullptr || !before->leaf() || before->count() == 0 ||
          before->compare(before->count() - 1, key) >= 0)
        return false;
    }
    out = placement{offset, n, 0, false};
    return true;
  }
  for (;;) {
    if (n->compare(n->count() - 1, key) >= 0) {
      out = placement{offset, n, n->lower_bound(key), false};
      return true;
    }
    if (n->right == cdx::no_page) {
      if (hints_ == nullptr || !right_spine(offset)) return false;
      out = placement{offset, n, n->count(), true, true};
      return true;
    }
    const uint32_t right = n->right;
    cdx::node* after = pages_.cached(right, format_);
    if (after == nullptr || !after->leaf() || after->count() == 0) return false;
    if (after->compare(0, key) > 0) {
      out = placement{right, after, 0, false};
      return true;
    }
    if (walked == hops) return false;
    ++walked;
    offset = right;
    n = after;
  }
}

bool cdx_tree::place_by_hint(const cdx::search_key& key, placement& out) {
  insert_hints& h = *hints_;
  if (h.misses >= hint_patience && ++h.tries % hint_retry != 0) return false;
  for (const uint32_t leaf : h.leaves) {
    size_t walked = 0;
    if (leaf != cdx::no_page && try_leaf(leaf, key, 0, out, walked)) {
      h.misses = 0;
      return true;
    }
  }
  if (h.misses < hint_patience) ++h.misses;
  return false;
}

// Lists the tag's leaves in order with their first entries. false when the chain of leaves
// does not hold together (the tree's own checks then speak).
bool cdx_tree::build_directory() {
  insert_hints& h = *hints_;
  h.directory.clear();
  h.directory_cost = 0;
  ++h.directories_made;
  tree_position pos;
  if (edge(false, pos) != code::success) return false;
  const uint64_t limit = pages_.file_end() / cdx::page_size;
  // Leaves the cache let go are read past it: a walk over every leaf must not push out the
  // pages the inserts use, nor take more memory than the budget gives.
  cdx::node scratch;
  for (uint32_t offset = pos.leaf; offset != cdx::no_page;) {
    const cdx::node* n = nullptr;
    if (pages_.peek(offset, format_, scratch, n) != code::success || !n->leaf() ||
        h.directory.size() > limit) {
      h.directory.clear();
      return false;
    }
    if (n->count() > 0) h.directory.add(offset, *n);
    offset = n->right;
  }
  return !h.directory.empty();
}

insert_plan cdx_tree::plan_insert(std::string_view key, uint32_t recno) {
  insert_plan plan;
  if (hints_ == nullptr) return plan;
  const insert_hints& h = *hints_;
  // Only where place_by_directory() will look (hints of another generation are dropped
  // unread).
  if (h.generation != pages_.generation() || h.misses < hint_patience || h.directory.empty() ||
      key.size() != format_.key_length)
    return plan;
  const cdx::search_key k = search(key, recno);
  plan.leaf = h.directory.find(k, format_.pad, format_.key_length <= 8);
  plan.generation = h.generation;
  plan.directory = h.directories_made;
  plan.significant = uint16_t(k.key.size);
  pages_.prefetch(plan.leaf, cdx_pages::fetch_step::slot);
  return plan;
}

bool cdx_tree::place_by_directory(const cdx::search_key& key, const insert_plan* plan,
                                  placement& out) {
  insert_hints& h = *hints_;
  // Worth its making only while the hints keep missing (keys in no order), and made anew
  // once the leaves walked past it (splits since have left it behind) and the inserts it
  // failed cost about what making it again costs: a visit to every leaf.
  if (h.misses < hint_patience) return false;
  const bool remake = h.directory.empty() || h.directory_cost > h.directory.size() + directory_patience;
  if (remake && !build_directory()) return false;
  // A plan made from the same directory names the leaf a search of it would.
  const bool planned = plan != nullptr && plan->leaf != cdx::no_page && !remake &&
                       plan->generation == h.generation && plan->directory == h.directories_made;
  const uint32_t start =
      planned ? plan->leaf : h.directory.find(key, format_.pad, format_.key_length <= 8);
  // The leaf named is read in when the cache let it go: one page read, where the walk from
  // the root would read it all the same after some twenty levels of long keys.
  cdx::node* named = nullptr;
  if (pages_.cached(start, format_) == nullptr && load(start, named) != code::success)
    return false;
  size_t walked = 0;
  const bool placed = try_leaf(start, key, directory_hops, out, walked);
  h.directory_cost += walked + (placed ? 0 : directory_hops);
  return placed;
}

// The leaf an insert went to becomes the first hint; the other moves down.
void cdx_tree::remember(uint32_t leaf_offset) {
  if (hints_ == nullptr || hints_->leaves[0] == leaf_offset) return;
  for (size_t i = insert_hints::size - 1; i > 0; --i) hints_->leaves[i] = hints_->leaves[i - 1];
  hints_->leaves[0] = leaf_offset;
}

int cdx_tree::insert(std::string_view key, uint32_t recno, const insert_plan* plan) {
  if (key.size() != format_.key_length || recno == 0) return code::err_record;
  const cdx::search_key k =
      plan != nullptr && plan->significant <= key.size()
          ? search_key_of(cdx::key_view{reinterpret_cast<const uint8_t*>(key.data()), plan->significant},
                          recno)
          : search(key, recno);
  if (hints_ != nullptr && hints_->generation != pages_.generation()) {
    // Pages changed owner since: what the hints name may belong to another tree now.
    *hints_ = insert_hints{};
    hints_->generation = pages_.generation();
  }
  placement p;
  const bool hinted = hints_ != nullptr && place_by_hint(k, p);
  if (!hinted && (hints_ == nullptr || !place_by_directory(k, plan, p))) {
    int rc = descend(k, true, path_, p.offset, p.leaf);
    if (rc != code::success) return rc;
    p.at = p.leaf->lower_bound(k);
    p.have_path = true;
  }
  cdx::node* leaf = p.leaf;
  leaf_insert(*leaf, p.at, k.key, recno);
  pages_.mark_dirty(p.offset);
  const bool at_end = p.at + 1 == leaf->count();
  int rc = code::success;
  if (at_end && !leaf->root()) {
    // A hint places an entry last in its leaf only along a known path.
    if (!p.have_path) return code::err_corrupt;
    if (p.on_spine)
      hints_->spine_behind = true;
    else if ((rc = set_bounds(path_, path_.size() - 1, *leaf)) != code::success)
      return rc;
  }
  if (leaf_fits(*leaf)) {
    remember(p.offset);
    return code::success;
  }
  if (p.on_spine) {
    path_ = hints_->spine;
  } else if (!p.have_path) {
    // The leaf's bound did not change, so a search for the new entry arrives at it.
    uint32_t found = cdx::no_page;
    cdx::node* n = nullptr;
    if ((rc = descend(k, true, path_, found, n)) != code::success) return rc;
    if (found != p.offset) return code::err_corrupt;
  }
  const split_kind kind = at_end && leaf->right == cdx::no_page     ? split_kind::keep_all_but_last
                          : p.at == 0 && leaf->left == cdx::no_page ? split_kind::keep_first
                                                                    : split_kind::halves;
  const uint32_t old_right = leaf->right;
  if ((rc = split(path_, p.offset, leaf, kind)) != code::success) return rc;
  if ((rc = load(p.offset, leaf)) != code::success) return rc;
  const bool went_right = p.at >= leaf->count();
  remember(went_right ? leaf->right : p.offset);
  // Keys that keep arriving at one place (an end of the tree, or the end of a run of equal
  // keys within it, where the hints place them) leave leaves behind that no insert comes
  // back to: this one when the entry went to the new leaf on its right; else the leaf that
  // was to its right, now after the new one, whose link back was its last change.
  if (hinted && went_right) pages_.set_finished(p.offset);
  if (hinted && !went_right && old_right != cdx::no_page) pages_.set_finished(old_right);
  return code::success;
}

// Where to split an overfull leaf: the place nearest `preferred` that leaves both halves
// fitting their pages. Keys store their bytes against the key before them, so a half holding
// long keys that shared much with a neighbour left behind may not fit where a count would say.
size_t cdx_tree::leaf_split_point(const cdx::node& n, size_t preferred) {
  const size_t count = n.count();
  uint32_t max_recno = 0;
  for (size_t i = 0; i < count; ++i) max_recno = std::max(max_recno, n.recno(i));
  const size_t entry = cdx::exterior_entry_bytes(format_, max_recno);
  // The preferred place first, from the bytes the tree keeps count of and the keys on one
  // side of it only (none at all at the end of the leaf, where entries arriving in order
  // split it).
  if (n.stored_bytes >= 0 && preferred >= 1 && preferred < count) {
    const size_t total = size_t(n.stored_bytes);
    size_t before = 0;  // the bytes entries before `preferred` store
    size_t at = 0;      // the bytes the entry at `preferred` stores
    if (preferred + 1 == count) {
      at = stored_at(n, preferred);
      before = total - at;
    } else {
      for (size_t i = 0; i < preferred; ++i) before += stored_at(n, i);
      at = stored_at(n, preferred);
    }
    const size_t left = before + preferred * entry;
    const size_t right = n.key(preferred).size + (total - before - at) + (count - preferred) * entry;
    if (left <= cdx::exterior_space && right <= cdx::exterior_space) return preferred;
  }
  split_sums_.assign(count + 1, 0);
  for (size_t i = 0; i < count; ++i) split_sums_[i + 1] = split_sums_[i] + stored_at(n, i);
  auto fits = [&](size_t from) {
    if (from < 1 || from >= count) return false;
    const size_t left = split_sums_[from] + from * entry;
    // The right half's first key stores all its bytes.
    const size_t right =
        n.key(from).size + split_sums_[count] - split_sums_[from + 1] + (count - from) * entry;
    return left <= cdx::exterior_space && right <= cdx::exterior_space;
  };
  for (size_t d = 0; d < count; ++d) {
    if (d <= preferred && fits(preferred - d)) return preferred - d;
    if (fits(preferred + d)) return preferred + d;
  }
  return preferred;
}

// Splits an overfull node in two (the new one to its right) and enters the new node into the
// parent, splitting upwards as far as needed.
int cdx_tree::split(std::vector<step>& path, uint32_t offset, cdx::node* n, split_kind kind) {
  // The entries that move take their bounds up with them.
  if (const int settled = settle_bounds(); settled != code::success) return settled;
  reshaped();
  for (;;) {
    if (!n->leaf()) {
      bool moved = false;
      int rc = shift_to_neighbour(path, offset, *n, moved);
      if (rc != code::success || moved) return rc;
    }
    const bool was_root = n->root();
    const uint16_t leaf_bit = uint16_t(n->attributes & cdx::node_leaf);
    uint32_t right_offset = cdx::no_page;
    cdx::node* right = nullptr;
    int rc = pages_.allocate(format_, leaf_bit, right_offset, right);
    if (rc != code::success) return rc;
    const size_t preferred = kind == split_kind::keep_all_but_last ? n->count() - 1
                             : kind == split_kind::keep_first      ? 1
                                                                   : n->count() / 2;
    const size_t from = leaf_bit != 0 ? leaf_split_point(*n, preferred) : preferred;
    // Entries arriving in order at the end of the tree fill the new node as they filled this
    // one: room for as many from the start, rather than growth a few entries at a time.
    if (kind == split_kind::keep_all_but_last) right->reserve(n->count() + 1, n->key_bytes());
    n->move_tail(from, *right);
    n->stored_bytes = right->stored_bytes = -1;
    right->left = offset;
    right->right = n->right;
    if (n->right != cdx::no_page) {
      cdx::node* far = nullptr;
      if ((rc = load(n->right, far)) != code::success) return rc;
      far->left = right_offset;
      pages_.mark_dirty(n->right);
    }
    const uint32_t old_right = n->right;
    n->right = right_offset;
    n->attributes = leaf_bit;
    pages_.mark_dirty(offset);
    pages_.mark_dirty(right_offset);
    // Above the leaves, a split at an end of the tree leaves a node behind that no walk
    // comes back to, as the leaves below do (insert() marks those).
    if (leaf_bit == 0 && kind == split_kind::keep_all_but_last) pages_.set_finished(offset);
    if (leaf_bit == 0 && kind == split_kind::keep_first && old_right != cdx::no_page)
      pages_.set_finished(old_right);

    if (was_root) {
      uint32_t root_offset = cdx::no_page;
      cdx::node* root = nullptr;
      if ((rc = pages_.allocate(format_, cdx::node_root, root_offset, root)) != code::success)
        return rc;
      root->insert(0, n->key(n->count() - 1), n->recno(n->count() - 1), offset);
      root->insert(1, right->key(right->count() - 1), right->recno(right->count() - 1),
                   right_offset);
      pages_.mark_dirty(root_offset);
      root_ = root_offset;
      return code::success;
    }

    // The parent's entry for this node now leads to the right half (its bound is unchanged);
    // the left half gets a new entry before it.
    const step up = path.back();
    path.pop_back();
    cdx::node* parent = nullptr;
    if ((rc = load(up.offset, parent)) != code::success) return rc;
    if (up.index >= parent->count()) return code::err_corrupt;
    parent->set_child(up.index, right_offset);
    parent->insert(up.index, n->key(n->count() - 1), n->recno(n->count() - 1), offset);
    pages_.mark_dirty(up.offset);
    if (parent->count() <= cdx::interior_capacity(format_)) return code::success;
    // The ends of the tree keep growing in order one level up too.
    if (kind == split_kind::keep_all_but_last &&
        !(up.index + 2 == parent->count() && parent->right == cdx::no_page))
      kind = split_kind::halves;
    if (kind == split_kind::keep_first && !(up.index == 0 && parent->left == cdx::no_page))
      kind = split_kind::halves;
    offset = up.offset;
    n = parent;
  }
}

// An overfull interior node gives its last entry to the node after it on its level, or its
// first to the node before it, when that has room. Interior nodes of long keys hold only two
// entries: split without this, inserts that keep arriving at one place (a run of equal keys)
// would leave most nodes holding one and add a level to the tree with nearly every split.
int cdx_tree::shift_to_neighbour(const std::vector<step>& path, uint32_t offset, cdx::node& n,
                                 bool& moved) {
  reshaped();
  moved = false;
  if (path.empty()) return code::success;
  const size_t capacity = cdx::interior_capacity(format_);
  cdx::node* side = nullptr;
  int rc = code::success;
  if (n.right != cdx::no_page) {
    if ((rc = load(n.right, side)) != code::success) return rc;
    if (!side->leaf() && side->count() < capacity) {
      // The neighbour's largest entry stays; this node's bound goes down.
      const size_t last = n.count() - 1;
      side->insert(0, n.key(last), n.recno(last), n.child(last));
      pages_.mark_dirty(n.right);
      n.erase(last);
      pages_.mark_dirty(offset);
      moved = true;
      return set_bounds(path, path.size() - 1, n);
    }
  }
  if (n.left == cdx::no_page) return code::success;
  if ((rc = load(n.left, side)) != code::success) return rc;
  if (side->leaf() || side->count() >= capacity) return code::success;
  // The path to the node before: this one's, down to where the two part, then the right edge.
  neighbour_path_ = path;
  size_t part = path.size();
  while (part > 0 && path[part - 1].index == 0) --part;
  if (part == 0) return code::err_corrupt;  // first on every level, yet a node before it
  --neighbour_path_[part - 1].index;
  for (size_t l = part; l <= path.size(); ++l) {
    cdx::node* above = nullptr;
    if ((rc = load(neighbour_path_[l - 1].offset, above)) != code::success) return rc;
    if (neighbour_path_[l - 1].index >= above->count()) return code::err_corrupt;
    const uint32_t below = above->child(neighbour_path_[l - 1].index);
    if (l == path.size()) {
      if (below != n.left) return code::err_corrupt;
      break;
    }
    cdx::node* next = nullptr;
    if ((rc = load(below, next)) != code::success) return rc;
    if (next->leaf() || next->count() == 0) return code::err_corrupt;
    neighbour_path_[l] = step{below, next->count() - 1};
  }
  // This node's bound stays; the neighbour's grows to the entry it takes.
  side->insert(side->count(), n.key(0), n.recno(0), n.child(0));
  pages_.mark_dirty(n.left);
  n.erase(0);
  pages_.mark_dirty(offset);
  moved = true;
  return set_bounds(neighbour_path_, neighbour_path_.size() - 1, *side);
}

// Takes a node out of its level's chain of siblings and frees its page.
int cdx_tree::unlink(uint32_t offset, uint32_t left, uint32_t right) {
  reshaped();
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
  reshaped();
  while (!path.empty()) {
    const step up = path.back();
    path.pop_back();
    cdx::node* parent = nullptr;
    int rc = load(up.offset, parent);
    if (rc != code::success) return rc;
    if (up.index >= parent->count()) return code::err_corrupt;
    parent->erase(up.index);
    pages_.mark_dirty(up.offset);
    if (parent->count() > 0) {
      if (up.index == parent->count() && !path.empty())
        return set_bounds(path, path.size() - 1, *parent);
      return code::success;
    }
    if (parent->root()) {
      // An interior root without children becomes an empty root leaf.
      parent->attributes = cdx::node_root | cdx::node_leaf;
      parent->stored_bytes = 0;
      parent->max_recno = 0;
      return code::success;
    }
    if ((rc = unlink(up.offset, parent->left, parent->right)) != code::success) return rc;
  }
  return code::success;
}

int cdx_tree::erase(std::string_view key, uint32_t recno) {
  if (key.size() != format_.key_length) return code::err_record;
  uint32_t leaf_offset = cdx::no_page;
  cdx::node* leaf = nullptr;
  const cdx::search_key k = search(key, recno);
  // The leaf of the last erase serves when the entry lies within it, neither its last (whose
  // bound would change) nor its only one: no walk from the root. It is the entry the walk
  // would find, as a tree holds each key and record number once. A whole-tree change of the
  // selection takes hundreds of thousands of entries out this way, each beside the last.
  if (hints_ != nullptr && hints_->erase_leaf != cdx::no_page &&
      hints_->erase_generation == pages_.generation()) {
    cdx::node* near = pages_.cached(hints_->erase_leaf, format_);
    if (near != nullptr && near->leaf() && near->count() > 1) {
      const size_t at = near->lower_bound(k);
      if (at + 1 < near->count() && near->compare(at, k) == 0) {
        leaf_erase(*near, at);
        pages_.mark_dirty(hints_->erase_leaf);
        return code::success;
      }
    }
  }
  // A search that does not clamp to the last child needs the bounds as they are.
  int rc = settle_bounds();
  if (rc == code::success) rc = descend(k, false, path_, leaf_offset, leaf);
  if (rc == code::eof) return code::err_record;
  if (rc != code::success) return rc;
  const size_t at = leaf->lower_bound(k);
  if (at >= leaf->count() || leaf->compare(at, k) != 0) return code::err_record;
  leaf_erase(*leaf, at);
  pages_.mark_dirty(leaf_offset);
  if (hints_ != nullptr) {
    hints_->erase_leaf = leaf_offset;
    hints_->erase_generation = pages_.generation();
  }
  if (leaf->count() > 0) {
    if (at == leaf->count() && !path_.empty()) return set_bounds(path_, path_.size() - 1, *leaf);
    return code::success;
  }
  if (leaf->root()) return code::success;
  if ((rc = unlink(leaf_offset, leaf->left, leaf->right)) != code::success) return rc;
  return remove_child(path_);
}

int cdx_tree::create_empty(cdx_pages& pages, cdx::key_format format, uint32_t& root) {
  const cdx::node n(format, cdx::node_root | cdx::node_leaf);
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
    std::string key;  // significant bytes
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
    const cdx::key_view k = n.key(n.count() - 1);
    return bound{std::string(reinterpret_cast<const char*>(k.data), k.size), n.recno(n.count() - 1),
                 offset};
  };

  // Leaves.
  cdx::node n(format, cdx::node_leaf);
  uint32_t offset = pages.claim_end(1);
  size_t bytes = 0;
  uint32_t max_recno = 1;
  cdx::key_view previous;
  for (const uint32_t e : entries.order) {
    const cdx::key_view key = cdx::significant(&entries.keys[size_t(e) * len], format);
    const uint32_t recno = entries.recnos[e];
    if (recno == 0) return code::err_record;
    uint32_t next_max = std::max(max_recno, recno);
    size_t stored = n.count() ? key.size - cdx::shared_prefix(previous, key, format.pad) : key.size;
    if (n.count() > 0 && bytes + stored + (n.count() + 1) * cdx::exterior_entry_bytes(format, next_max) >
                             cdx::exterior_space) {
      const uint32_t next_offset = pages.claim_end(1);
      n.right = next_offset;
      level.push_back(last_bound(n, offset));
      int rc = write(n, offset);
      if (rc != code::success) return rc;
      n.reset(format, cdx::node_leaf);
      n.left = offset;
      offset = next_offset;
      bytes = 0;
      next_max = recno;
      stored = key.size;
    }
    n.insert(n.count(), key, recno);
    bytes += stored;
    max_recno = next_max;
    previous = key;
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
      cdx::node in(format, nodes == 1 ? cdx::node_root : cdx::node_index);
      const uint32_t at = first + uint32_t(k * cdx::page_size);
      in.left = k == 0 ? cdx::no_page : at - uint32_t(cdx::page_size);
      in.right = k + 1 == nodes ? cdx::no_page : at + uint32_t(cdx::page_size);
      // Spread evenly so that no node is left with a single entry.
      const size_t begin = level.size() * k / nodes, end = level.size() * (k + 1) / nodes;
      for (size_t i = begin; i < end; ++i)
        in.insert(in.count(),
                  cdx::key_view{reinterpret_cast<const uint8_t*>(level[i].key.data()),
                                level[i].key.size()},
                  level[i].recno, level[i].child);
      upper.push_back(bound{level[end - 1].key, level[end - 1].recno, at});
      if ((rc = write(in, at)) != code::success) return rc;
    }
    level = std::move(upper);
  }
  root = level.front().child;
  return code::success;
}

}  // namespace qr::xbase
