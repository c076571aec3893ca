#include "foundation/xml_search.h"

#include <vector>

#include "foundation/name_hash.h"
#include "foundation/wtext.h"

namespace qr {

xml_node* find_child_element(xml_node* node, const unistr& name) {
  if (!node) return nullptr;
  for (xml_node* child = node->first_child(); child; child = child->next_sibling())
    if (wtext_icmp(child->element_name().c_str(), name.c_str()) == 0) return child;
  return nullptr;
}

xml_node* find_element(xml_node* node, const unistr& name) {
  if (xml_node* hit = find_child_element(node, name)) return hit;
  if (!node) return nullptr;
  // Each child's subtree in order, by the same rule, without recursion (a tree may be deep):
  // `next` holds, for every level being searched, the child whose subtree comes next.
  std::vector<xml_node*> next{node->first_child()};
  while (!next.empty()) {
    xml_node* child = next.back();
    if (!child) {
      next.pop_back();
      continue;
    }
    next.back() = child->next_sibling();
    if (xml_node* hit = find_child_element(child, name)) return hit;
    next.push_back(child->first_child());
  }
  return nullptr;
}

xml_node* find_child_by_text(xml_node* node, const unistr& text) {
  if (!node) return nullptr;
  const uint32_t hash = wtext_hash(text.c_str());
  for (xml_node* child = node->first_child(); child; child = child->next_sibling())
    if (child->text_hash() == hash && wtext_icmp(child->text().c_str(), text.c_str()) == 0)
      return child;
  return nullptr;
}

xml_node* find_node_by_text_path(xml_node* node, const unistr& path) {
  if (!node) return nullptr;
  const std::u16string_view text = path.view();
  int steps = 0;
  for (size_t at = 0; at < text.size() && steps < max_text_path_steps;) {
    size_t end = at;
    while (end < text.size() && text[end] != u'\\' && text[end] != u'/') ++end;
    if (end > at) {
      node = find_child_by_text(node, unistr(text.substr(at, end - at)));
      if (!node) return nullptr;
      ++steps;
    }
    at = end + 1;
  }
  return node;
}

unistr node_text_path(xml_node* node, const xml_node* stop) {
  unistr path;
  if (!node) return path;
  std::vector<xml_node*> chain{node};
  if (node != stop)
    for (xml_node* up = node->parent(); up && up != stop; up = up->parent()) chain.push_back(up);
  for (size_t i = chain.size(); i-- > 0;) {
    path.append(chain[i]->text());
    if (i > 0) path.append(u'\\');
  }
  return path;
}

}  // namespace qr
