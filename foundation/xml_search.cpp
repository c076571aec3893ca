#include "foundation/xml_search.h"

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
  return search_below(node, [&name](xml_node* candidate) {
    return wtext_icmp(candidate->element_name().c_str(), name.c_str()) == 0;
  });
}

xml_node* find_child_by_text(xml_node* node, const unistr& text) {
  if (!node) return nullptr;
  const uint32_t hash = wtext_hash(text.c_str());
  for (xml_node* child = node->first_child(); child; child = child->next_sibling())
    if (child->text_hash() == hash && wtext_icmp(child->text().c_str(), text.c_str()) == 0)
      return child;
  return nullptr;
}

xml_node* next_in_document_order(xml_node* node, const xml_node* top) {
  if (!node) return nullptr;
  if (node->first_child()) return node->first_child();
  for (; node && node != top; node = node->parent())
    if (node->next_sibling()) return node->next_sibling();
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
