#include "foundation/xml_element_index.h"

#include "foundation/wtext.h"
#include "foundation/xml_search.h"

namespace qr {
namespace {

std::u16string folded(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& unit : key) unit = ascii_lower(unit);
  return key;
}

}  // namespace

xml_element_index::xml_element_index(xml_node* top) {
  search_below(top, [this](xml_node* node) {
    first_.try_emplace(folded(node->element_name().view()), node);
    return false;
  });
}

xml_node* xml_element_index::find(const unistr& name) const {
  const auto found = first_.find(folded(name.view()));
  return found == first_.end() ? nullptr : found->second;
}

}  // namespace qr
