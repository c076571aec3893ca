#pragma once
// Finding nodes in an XML tree: elements by name, children by text, and nodes by a path of
// texts. All return a node or null, and none changes the tree, except that reading a node's
// element name or text adds the empty entry where it was missing. Names and texts compare
// with ASCII case folded (wtext_icmp).

#include <vector>

#include "foundation/unistr.h"
#include "foundation/xml_node.h"

namespace qr {

// The first direct child whose element name equals `name`.
xml_node* find_child_element(xml_node* node, const unistr& name);
// find_child_element; when that fails, find_element in each child's subtree in order. So all
// direct children are tried before any grandchild.
xml_node* find_element(xml_node* node, const unistr& name);

// Offers each node below `node` to `take` in the order find_element compares them, without
// recursion; returns the first node `take` answers true for, or null.
template <typename Take>
xml_node* search_below(xml_node* node, Take take) {
  if (!node) return nullptr;
  for (xml_node* child = node->first_child(); child; child = child->next_sibling())
    if (take(child)) return child;
  // `next` holds, for every level being searched, the child whose subtree comes next.
  std::vector<xml_node*> next{node->first_child()};
  while (!next.empty()) {
    xml_node* child = next.back();
    if (!child) {
      next.pop_back();
      continue;
    }
    next.back() = child->next_sibling();
    for (xml_node* grandchild = child->first_child(); grandchild;
         grandchild = grandchild->next_sibling())
      if (take(grandchild)) return grandchild;
    next.push_back(child->first_child());
  }
  return nullptr;
}
// The first direct child whose text hash and text match `text`.
xml_node* find_child_by_text(xml_node* node, const unistr& text);

// The node after `node` in document order (its first child, else the next sibling of it or of
// its nearest ancestor that has one) within the subtree of `top`; null past its last node.
// Walking a tree this way needs no recursion, so no depth of tree can exhaust the stack.
xml_node* next_in_document_order(xml_node* node, const xml_node* top);

// The most components of a text path that are followed.
inline constexpr int max_text_path_steps = 126;
// Descends one find_child_by_text step per non-empty component of `path` (split at "\" and
// "/"); null when a step is missing or the node is null; the node itself for an empty path.
xml_node* find_node_by_text_path(xml_node* node, const unistr& path);
// The texts of the node's ancestors below `stop`, outermost first, each followed by "\",
// then the node's own text: stop -> a -> b -> c gives a\b\c. A null stop walks to the top.
unistr node_text_path(xml_node* node, const xml_node* stop);

}  // namespace qr
