/*
 * Turns one job script item into a full backup pass. The script is loaded and decoded first, then
 * a tree_scanner writes the inclusions section, and last the plug-in items are dispatched one by
 * one. Both stages poll the job's stop request, and the closing index lines are written even when
 * the inclusion loop breaks off.
 */
#include "engine/scan/tree_bundle.h"

#include <cstring>

#include "engine/bundle/transport_callbacks.h"
#include "engine/item/item_job.h"
#include "engine/plugin/plugin_entry.h"
#include "engine/scan/index_lines.h"
#include "engine/scan/internal_bundles.h"
#include "engine/scan/scan_item.h"
#include "engine/scan/tree_scanner.h"
#include "engine/script/script_check.h"
#include "engine/script/script_file.h"
#include "foundation/path_names.h"
#include "foundation/results.h"
#include "engine/script/script_values.h"
#include "foundation/xml_doc.h"
#include "foundation/xml_search.h"

namespace qr::engine {
namespace {

using bundle::BUNDLE_TRANSPORT_S;

constexpr int level_error = 6;
constexpr char tree_scheme[] = "tree://";

// In document order without recursion: no depth of script can exhaust the stack.
void walk_abstractions(BUNDLE_TRANSPORT_S& t, item_job& job, xml_node* top) {
  for (xml_node* node = top; node != nullptr && !job.stop_requested();
       node = next_in_document_order(node, top)) {
    // A node without the attribute is passed over, but the nodes below it are still visited.
    const std::string item = node->attr("pkg").str();
    if (item.empty()) continue;
    bundle::call_index_line(t, index_abstraction_open, item.c_str());
    bundle::call_nested_backup(t, item.c_str());
    bundle::call_index_line(t, index_abstraction_close, "");
  }
}

// Null when either level is missing: without inclusions the scan is skipped, without exclusions
// nothing is excluded.
xml_node* path_child(xml_node* root, const char* element) {
  xml_node* found = find_element(root, unistr(element));
  return found != nullptr ? find_child_element(found, unistr("path")) : nullptr;
}

}  // namespace

int tree_bundle(BUNDLE_TRANSPORT_S* t) {
  if (t->op == op_bind) {
    bundle::set_field(t->tag, tag_tree);
    return bundle_handled;
  }
  if (t->op == bundle::op_restore || t->op == bundle::op_verify) {
    bundle::call_item_opened(*t);
    bundle::call_item_closed(*t);
    return bundle_handled;
  }
  if (t->op != bundle::op_backup) return bundle_not_mine;
  // The length is bounded by the field, so a path that fills it without a NUL is not read past its
  // end.
  const std::string item(t->path, strnlen(t->path, sizeof t->path));
  if (item_scheme(item) != tree_scheme) return bundle_not_mine;
  item_job& job = current_item_job();
  const unistr named(item.substr(item.find(tree_scheme) + 7).c_str());
  const unistr script = expand_path(named);
  xml_doc document;
  document.set_limits(job_script_limits);
  if (load_job_script(named, job.catalog_record_id, document) != result_ok ||
      document.root() == nullptr) {
    bundle::transport_message_level(level_error, *t, "Couldn't read input file: %s\n",
                                    script.str().c_str());
    // Still handled: the item is this bundle's, and the message carries the failure.
    return bundle_handled;
  }
  bundle::transport_message(*t, "Reading input file: %s\n", script.str().c_str());
  decode_script_references(document.root());
  xml_node* inclusions = path_child(document.root(), "inclusions");
  tree_scanner scanner(*t, job, path_child(document.root(), "exclusions"));
  // The script's node only decides whether to scan; the paths come from the job's parameters.
  if (inclusions != nullptr && job.params != nullptr) {
    bundle::call_index_line(*t, index_inclusions_open, "");
    for (const std::string& path : job.params->inclusions) {
      if (job.stop_requested()) break;
      scanner.scan_inclusion(path);
    }
    // Must precede the closing inclusions line, as it ends the drive and path left open by the
    // scan.
    scanner.close_path();
    bundle::call_index_line(*t, index_inclusions_close, "");
  }
  walk_abstractions(*t, job, find_element(document.root(), unistr("abstractionlist")));
  forget_scan_item();
  return bundle_handled;
}

}  // namespace qr::engine
