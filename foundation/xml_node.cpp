#include "foundation/xml_node.h"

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
  for (xml_node* child = first_child_; child;) {
    xml_node* next = child->next_sibling_;
    delete child;
    child = next;
  }
  first_child_ = last_child_ = nullptr;
}

}  // namespace qr
