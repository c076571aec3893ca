#include "desktop/app/restore_set_check.h"

#include "desktop/app/job_script_text.h"
#include "engine/bundle/set_identity.h"
#include "engine/script/job_script.h"
#include "engine/script/script_values.h"
#include "foundation/xml_search.h"

namespace qr::desktop {
namespace {

// An element's text without the line end the writers put after it.
std::string element_text(xml_node* dataset, const char* name) {
  xml_node* node = find_element(dataset, unistr(name));
  if (node == nullptr) return {};
  std::string text = node->text().str();
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  return text;
}

}  // namespace

std::string restore_set_refusal(const std::string& job_text) {
  xml_doc document;
  xml_node* script = job_script_element(job_text, document);
  if (script == nullptr || engine::attribute_bytes(*script, "operation") != "restore") return {};
  engine::decode_script_references(document.root());
  xml_node* dataset = find_child_element(document.root(), unistr("dataset"));
  const std::string key = engine::set_key_of_index_path(element_text(dataset, "indexfile"));
  const std::string set = element_text(dataset, "writedevice");
  if (key.empty() || set.rfind("disk://", 0) != 0) return {};
  // The first chosen path with a place, as the engine starts at it.
  xml_node* inclusions = find_element(dataset, unistr("inclusions"));
  xml_node* chosen = search_below(inclusions, [](xml_node* node) {
    return !engine::attribute_bytes(*node, "checked").empty() &&
           !engine::attribute_bytes(*node, "seq").empty();
  });
  std::string place_path;
  int64_t offset = -1;
  if (chosen != nullptr && engine::decimal_int(engine::attribute_bytes(*chosen, "seq")) <= 1) {
    place_path = chosen->text().str();
    place_path.erase(place_path.find_last_not_of(" \t\r\n") + 1);
    offset = int64_t(uint32_t(engine::decimal_int64(engine::attribute_bytes(*chosen, "offset"))));
  }
  const bundle::set_identity found = bundle::identify_set(set, key, place_path, offset);
  if (found.match != bundle::set_match::other) return {};
  return bundle::other_set_text(set, key, found) + ".";
}

}  // namespace qr::desktop
