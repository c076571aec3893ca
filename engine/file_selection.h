#pragma once
// The engine's plain bundles over the job's selection: a backup stores every file beneath
// the job's inclusions through backup_file (which applies the job's filters and exclusions),
// walking folders itself; a restore, verify or import hands each item read from the set to
// restore_file, or for an import lets the item pass (its index lines feed the catalogue).
//
// These stand where the tree scan, the folder and raw-file bundles and the plug-in dispatch
// will take over: folder items, retries, selection lists and plug-in items are theirs.

#include "engine/bundle/transport_record.h"

namespace qr::engine {

// Stores the selection into the open set; stops between files when a stop is asked for.
void backup_selection(bundle::BUNDLE_TRANSPORT_S& transport);

// An index line read from the set during an import: the size a file line names is what
// the import counts for the item that follows.
void note_index_line(const char* line);

// Hands the item the stream has just found to the bundle that reads it back.
void dispatch_item(bundle::BUNDLE_TRANSPORT_S& transport);

}  // namespace qr::engine
