#include "engine/script/selection_walk.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/script/script_values.h"
#include "foundation/job_log.h"
#include "foundation/path_names.h"
#include "foundation/pathname.h"
#include "foundation/xml_search.h"

namespace qr::engine {

namespace {

inline constexpr const char* program_database_item = "database://Program Database";
// How much of a refused path its message shows.
inline constexpr size_t shown_path_units = 100;

// Longer step texts than this are never taken: the file layer refuses any path longer than
// pathname::max_path before it looks at it, so a text is kept only up to one unit beyond.
constexpr size_t longest_steps = pathname::max_path + 1;

void append_within_limit(std::u16string& steps, std::u16string_view more) {
  if (steps.size() < longest_steps)
    steps.append(more.substr(0, longest_steps - steps.size()));
}

// Takes a checked node's path, made of `steps`: the texts of its ancestors below the walk's
// root and its own, joined by "\" (node_text_path), cut beyond longest_steps.
void collect_if_checked(xml_node& node, const std::u16string& steps, path_list list,
                        job_params& params) {
  if (attribute_bytes(node, "checked").empty()) return;
  const std::string path =
      steps.size() > pathname::max_path ? std::string() : expand_path(unistr(steps)).str();
  if (path.empty() && !steps.empty()) {
    // Longer than any path the file layer takes: an empty entry would select or exclude
    // whatever it was compared with, so the path is left out.
    log_level_format1(log_level_error, "Selection path too long, left out: %s\n",
                      unistr(unistr(std::u16string_view(steps).substr(0, shown_path_units)),
                             unistr("...")));
  } else if (list == path_list::exclusions) {
    params.exclusions.push_back(path);
  } else {
    params.inclusions.push_back(path);
    if (!attribute_bytes(node, "seq").empty()) {
      const int seq = decimal_int(attribute_bytes(node, "seq"));
      // The offset is a 64-bit position; the fields keep its low 32 bits.
      const auto offset = uint32_t(uint64_t(decimal_int64(attribute_bytes(node, "offset"))));
      if (params.start_seq == -1) params.start_seq = seq;
      if (params.start_offset == -1) {
        params.start_offset = int(offset);
        params.start_path = path;
      }
      if (seq <= 1) params.stored_choices.push_back({path, int64_t(offset)});
    }
  }
}

void take_plugin_item(xml_node& node, job_script_services& services, bool sum,
                      job_params& params) {
  const std::string item = attribute_bytes(node, "pkg");
  if (!item.empty()) {
    if (item == program_database_item) params.program_database_selected = true;
    add_restore_scheme(item, services, params);
    int64_t files = 0;
    int64_t bytes = 0;
    if (sum && services.size_of_item(item, files, bytes)) {
      params.plugin_files += files;
      params.plugin_bytes += bytes;
    }
  }
}

}  // namespace

// Both walks go through the tree in document order without recursion, so that no tree a
// script makes can exhaust the stack. The paths of the selection are built step by step on
// the way down, so that many checked nodes below a long path cost no more than their own
// texts.
void collect_checked_paths(xml_node& root, path_list list, job_params& params) {
  std::u16string steps(root.text().view());
  collect_if_checked(root, steps, list, params);
  // For each level on the way down: the node whose turn is next, and where its steps begin.
  struct level {
    xml_node* next;
    size_t steps_begin;
  };
  std::vector<level> levels{{root.first_child(), 0}};
  while (!levels.empty()) {
    level& at = levels.back();
    xml_node* node = at.next;
    if (!node) {
      levels.pop_back();
      continue;
    }
    at.next = node->next_sibling();
    steps.resize(std::min(at.steps_begin, steps.size()));
    append_within_limit(steps, node->text().view());
    collect_if_checked(*node, steps, list, params);
    append_within_limit(steps, u"\\");
    levels.push_back({node->first_child(), steps.size()});
  }
}

void walk_plugin_selection(xml_node& root, job_script_services& services, bool sum,
                           job_params& params) {
  for (xml_node* node = &root; node; node = next_in_document_order(node, &root))
    take_plugin_item(*node, services, sum, params);
}

void add_restore_scheme(const std::string& item, job_script_services& services,
                        job_params& params) {
  std::string description;
  if (services.describe_item(item, description)) {
    params.restore_selection.push_back(scheme_part(description));
  }
  params.restore_selection.push_back(scheme_part(item));
}

}  // namespace qr::engine
