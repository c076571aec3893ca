#pragma once
// The operation's items and the engine's bundles: a backup is one "tree://" item naming the
// job script, which the tree bundle scans; an item found in a set goes to the bundle whose
// tag it bears; during an import every index line read from the set feeds the catalogue.

#include "engine/bundle/transport_record.h"
#include "foundation/unistr.h"

namespace qr::engine {

// Stores the job's selection into the open set through the engine's bundles.
void backup_selection(bundle::BUNDLE_TRANSPORT_S& transport, const unistr& script_path);

// An index line read from the set during an import: it becomes a catalogue row.
void note_index_line(const char* line);

// Hands the item the stream has just found to the bundle that reads it back. An item no
// bundle reads (its name damaged, or a plug-in that is not loaded) is named in the log as not
// read back.
void dispatch_item(bundle::BUNDLE_TRANSPORT_S& transport);

}  // namespace qr::engine
