#include "desktop/app/restore_set_check.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "catalog/imported_set_record.h"
#include "desktop/app/job_script_text.h"
#include "engine/bundle/set_identity.h"
#include "engine/script/job_script.h"
#include "engine/script/script_values.h"
#include "foundation/xml_search.h"
#include "platform/fs/special_folders.h"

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
  // Every chosen path with a place on the first medium, as the engine looks at them.
  xml_node* inclusions = find_element(dataset, unistr("inclusions"));
  std::vector<bundle::chosen_place> places;
  search_below(inclusions, [&](xml_node* node) {
    if (engine::attribute_bytes(*node, "checked").empty() ||
        engine::attribute_bytes(*node, "seq").empty() ||
        engine::decimal_int(engine::attribute_bytes(*node, "seq")) > 1)
      return false;
    std::string path = node->text().str();
    path.erase(path.find_last_not_of(" \t\r\n") + 1);
    places.push_back({path, int64_t(uint32_t(engine::decimal_int64(
                                engine::attribute_bytes(*node, "offset"))))});
    return places.size() == bundle::enough_chosen_places;
  });
  const std::string catalogue = fs::program_folder_host() + "/Data/";
  // The engine looks again, item by item: a line near a chosen one is not refused here.
  bundle::set_catalogue known;
  // A member who may not look into the catalogue's folders leaves the question to the engine.
  if (::access(catalogue.c_str(), X_OK) == 0 || errno == ENOENT) {
    known.keeps = [&](const std::string& held) {
      std::error_code ec;
      const std::filesystem::path index = catalogue + held + "/BKPFILES.DBF";
      return std::filesystem::is_regular_file(index, ec) ||
             (ec && ec != std::errc::no_such_file_or_directory);
    };
    known.recorded = [&](const std::string& made_for) {
      return catalog::recorded_set_of(catalogue, made_for);
    };
  }
  const bundle::set_identity found = bundle::identify_set(set, key, places, known);
  if (found.match != bundle::set_match::other) return {};
  return bundle::other_set_text(set, key, found, "restore") + ".";
}

}  // namespace qr::desktop
