/*
 * Rebuilds folder paths from a flat run of entries, keeping nodes in one vector linked by index,
 * with -1 for no link. Each add either continues the current listing or, after a closing entry,
 * opens the listing of the next empty folder, then recomputes the path. start must come first, as
 * add refuses an empty tree.
 */
#include "plugins/legacy/path_tree.h"

#include <algorithm>

namespace qr::legacyset {

void path_tree::start(const std::string& text) {
  nodes_.clear();
  node r;
  r.text = text;
  // With listing_end set, the first entry becomes the root's child and not its sibling; named lets
  // the search pick the root.
  r.flags = root | listing_end | named;
  nodes_.push_back(r);
  current_ = 0;
  path_.clear();
  rebuild_path(0);
}

int path_tree::chain_start(int parent) const {
  const node& p = nodes_[static_cast<size_t>(parent)];
  return p.scan != -1 ? p.scan : p.child;
}

// From the current node's listing onwards: the first named node without entries, going on
// after the listing's folder at the end of each listing.
int path_tree::find_empty_folder() {
  int chain = current_ == 0 ? -1 : nodes_[static_cast<size_t>(current_)].parent;
  int at = current_ == 0 ? 0 : chain_start(chain);
  for (;;) {
    while (at != -1) {
      const node& n = nodes_[static_cast<size_t>(at)];
      if ((n.flags & named) != 0 && n.child == -1) return at;
      // Passed entries are skipped next time; the last one is not recorded and is looked at again.
      if (chain != -1 && n.next != -1) nodes_[static_cast<size_t>(chain)].scan = n.next;
      at = n.next;
    }
    // The end of a listing: go on after its folder, in the folder's own listing.
    int up = chain;
    while (up != -1 && nodes_[static_cast<size_t>(up)].next == -1) up = nodes_[static_cast<size_t>(up)].parent;
    if (up == -1) return -1;
    chain = nodes_[static_cast<size_t>(up)].parent;
    at = nodes_[static_cast<size_t>(up)].next;
    // Indices rise along a listing, so the larger one is the later position.
    if (chain != -1) at = std::max(at, chain_start(chain));
  }
}

int path_tree::add(const std::string& name, uint16_t flags) {
  if (nodes_.empty() || nodes_.size() >= max_nodes) return 1;
  node n;
  n.flags = static_cast<uint16_t>(flags & ~(named | unnamed | root));
  if ((flags & named) != 0) {
    n.text = name;
    n.flags |= named;
  } else {
    n.flags |= unnamed;
  }
  // This reference dies at push_back, so its fields are copied into n before that and the node is
  // indexed afresh afterwards.
  const node& cur = nodes_[static_cast<size_t>(current_)];
  const int index = static_cast<int>(nodes_.size());
  if ((cur.flags & listing_end) == 0) {
    // The listing goes on: a sibling right after the current entry.
    n.parent = cur.parent;
    n.next = cur.next;
    n.depth = cur.depth;
    nodes_.push_back(n);
    nodes_[static_cast<size_t>(current_)].next = index;
  } else {
    const int folder = find_empty_folder();
    // The new node lies one level below the folder, so a folder already at max_depth is refused.
    if (folder == -1 || nodes_[static_cast<size_t>(folder)].depth >= max_depth) return 1;
    n.parent = folder;
    n.depth = nodes_[static_cast<size_t>(folder)].depth + 1;
    nodes_.push_back(n);
    nodes_[static_cast<size_t>(folder)].child = index;
  }
  current_ = index;
  rebuild_path(nodes_[static_cast<size_t>(index)].parent);
  return 0;
}

void path_tree::rebuild_path(int below) {
  std::vector<int> chain;
  for (int at = below; at != -1; at = nodes_[static_cast<size_t>(at)].parent) chain.push_back(at);
  path_.clear();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::string& text = nodes_[static_cast<size_t>(*it)].text;
    path_ += text;
    // A root "C:\" keeps its one backslash and "DOS" gains one, giving "C:\DOS\"; an empty text
    // adds nothing.
    if (!text.empty() && path_.back() != '\\') path_ += '\\';
  }
  if (path_.size() > max_path_) path_.resize(max_path_);
}

}  // namespace qr::legacyset
