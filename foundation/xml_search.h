#pragma once
// Finding nodes in an XML tree: elements by name, children by text, and nodes by a path of
// texts. All return a node or null, and none changes the tree, except that reading a node's
// element name or text adds the empty entry where it was missing. Names and texts compare
// with ASCII case folded (wtext_icmp).

#include "foundation/unistr.h"
#include "foundation/xml_node.h"

namespace qr {

// The first direct child whose element name equals `name`.
xml_node* find_child_element(xml_node* node, const unistr& name);
// find_child_element; when that fails, find_element in each child's subtree in order. So all
// direct children are tried before any grandchild.
xml_node* find_element(xml_node* node, const unistr& name);
// The first direct child whose text hash and text match `text`.
xml_node* find_child_by_text(xml_node* node, const unistr& text);

// The most components of a text path that are followed.
inline constexpr int max_text_path_steps = 126;
// Descends one find_child_by_text step per non-empty component of `path` (split at "\" and
// "/"); null when a step is missing or the node is null; the node itself for an empty path.
xml_node* find_node_by_text_path(xml_node* node, const unistr& path);
// The texts of the node's ancestors below `stop`, outermost first, each followed by "\",
// then the node's own text: stop -> a -> b -> c gives a\b\c. A null stop walks to the top.
unistr node_text_path(xml_node* node, const xml_node* stop);

}  // namespace qr
