#pragma once
// Turning the selection trees of a job script into the job's flat lists.
//
// An `inclusions` or `exclusions` element holds a `path` element whose descendants are path
// steps; every step with a non-empty `checked` attribute is selected, and its path is made of
// its own text and those of its ancestors below `path`. An `abstractionlist` names plug-in
// items by a `pkg` attribute. The trees are at most as deep as the XML tree builder allows.

#include "engine/script/job_params.h"
#include "engine/script/job_script.h"
#include "foundation/xml_node.h"

namespace qr::engine {

enum class path_list { inclusions, exclusions };

// Appends the expanded path of every checked node of the tree below `root` (root included)
// to the list, in document order. For inclusions, the first checked node with a `seq`
// attribute gives `start_seq` and `start_offset` where they are still -1.
void collect_checked_paths(xml_node& root, path_list list, job_params& params);

// For every node with a `pkg` attribute: notes the program database, appends the scheme part
// of the describing plug-in's text and of the item itself to `restore_selection`, and with
// `sum` adds what the item's plug-in counts to the plug-in totals.
void walk_plugin_selection(xml_node& root, job_script_services& services, bool sum,
                           job_params& params);

// Appends the scheme parts of a plug-in item to `restore_selection`: the one of its plug-in's
// description when a plug-in describes it, then its own.
void add_restore_scheme(const std::string& item, job_script_services& services,
                        job_params& params);

}  // namespace qr::engine
