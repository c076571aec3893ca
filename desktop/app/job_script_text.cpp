/*
 * Recognises a job script by its closing tag and its parsed structure, and finds the bkpscript
 * element in it.
 */
#include "desktop/app/job_script_text.h"

#include <string_view>

#include "engine/bundle/xml_text.h"
#include "foundation/results.h"
#include "foundation/xml_search.h"

namespace qr::desktop {

// The element is found in the caller's document, which must therefore be kept for as long as the
// element is used.
xml_node* job_script_element(const std::string& text, xml_doc& document) {
  const size_t end = text.find_last_not_of(" \t\r\n");
  static constexpr std::string_view dataset_end = "</dataset>";
  // The length is compared first: for a text shorter than the tag's 10 bytes the unsigned
  // subtraction would wrap.
  if (end == std::string::npos || end + 1 < dataset_end.size() ||
      text.compare(end + 1 - dataset_end.size(), dataset_end.size(), dataset_end) != 0)
    return nullptr;
  bundle::text_source source(unistr(text.c_str()));
  if (document.parse(source) != result_ok || document.root() == nullptr) return nullptr;
  xml_node* dataset = find_child_element(document.root(), unistr("dataset"));
  return dataset ? find_child_element(dataset, unistr("bkpscript")) : nullptr;
}

bool is_job_script(const std::string& text) {
  xml_doc document;
  return job_script_element(text, document) != nullptr;
}

}  // namespace qr::desktop
