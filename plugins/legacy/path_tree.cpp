#include "plugins/legacy/path_tree.h"

namespace qr::legacyset {

void path_tree::start(const std::string& text) {
  nodes_.clear();
  node r;
  r.text = text;
  r.flags = root | listing_end | named;
  nodes_.push_back(r);
  current_ = 0;
  path_.clear();
  rebuild_path(0);
}

// From the current node's listing onwards: the first named node without entries, going up
// to the parent's following siblings at the end of each listing.
int path_tree::find_empty_folder() const {
  int at = current_ == 0 ? 0 : nodes_[static_cast<size_t>(nodes_[static_cast<size_t>(current_)].parent)].child;
  while (at != -1) {
    const node& n = nodes_[static_cast<size_t>(at)];
    if ((n.flags & named) != 0 && n.child == -1) return at;
    if (n.next != -1) {
      at = n.next;
      continue;
    }
    // The end of a listing: go on after its folder.
    int up = n.parent;
    at = -1;
    while (up != -1 && at == -1) {
      at = nodes_[static_cast<size_t>(up)].next;
      up = nodes_[static_cast<size_t>(up)].parent;
    }
  }
  return -1;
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
  const node& cur = nodes_[static_cast<size_t>(current_)];
  const int index = static_cast<int>(nodes_.size());
  if ((cur.flags & listing_end) == 0) {
    // The listing goes on: a sibling right after the current entry.
    n.parent = cur.parent;
    n.next = cur.next;
    nodes_.push_back(n);
    nodes_[static_cast<size_t>(current_)].next = index;
  } else {
    const int folder = find_empty_folder();
    if (folder == -1) return 1;
    n.parent = folder;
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
    if (!text.empty() && path_.back() != '\\') path_ += '\\';
  }
  if (path_.size() > max_path_) path_.resize(max_path_);
}

}  // namespace qr::legacyset
