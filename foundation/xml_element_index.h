#pragma once
// xml_element_index: the element find_element (xml_search.h) would return for each name below
// one node, gathered in a single walk. A reader that looks up many elements of one document
// then costs one walk of the tree rather than one per name.

#include <string>
#include <unordered_map>

#include "foundation/unistr.h"
#include "foundation/xml_node.h"

namespace qr {

class xml_element_index {
 public:
  // Indexes the tree below `top` (null indexes nothing). The tree must not change while the
  // index is used.
  explicit xml_element_index(xml_node* top);

  // find_element(top, name): names compare with ASCII case folded.
  xml_node* find(const unistr& name) const;

 private:
  std::unordered_map<std::u16string, xml_node*> first_;  // by ASCII-folded name
};

}  // namespace qr
