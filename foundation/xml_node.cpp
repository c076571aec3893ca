#include "foundation/xml_node.h"

#include <vector>

namespace qr {

xml_node::~xml_node() { delete_children(); }

xml_node* xml_node::append_child(std::unique_ptr<xml_node> child) {
  xml_node* node = child.release();
  node->parent_ = this;
  node->previous_sibling_ = last_child_;
  node->next_sibling_ = nullptr;
  if (last_child_)
    last_child_->next_sibling_ = node;
  else
    first_child_ = node;
  last_child_ = node;
  return node;
}

void xml_node::delete_children() {
  // Without recursion, so that a tree of any depth (one built by hand has no depth limit)
  // cannot exhaust the stack: each node's children are detached before it is deleted, which
  // leaves its destructor nothing to do.
  std::vector<xml_node*> pending;
  const auto detach_children = [&pending](xml_node* node) {
    for (xml_node* child = node->first_child_; child; child = child->next_sibling_)
      pending.push_back(child);
    node->first_child_ = node->last_child_ = nullptr;
  };
  detach_children(this);
  while (!pending.empty()) {
    xml_node* node = pending.back();
    pending.pop_back();
    detach_children(node);
    delete node;
  }
}

}  // namespace qr
