#pragma once
// Storing one file of the file system as an item of the bundle stream, and writing it back or
// comparing it with the disk. Bundles and plug-ins call these with the job's transport; the
// job itself is reached through the item job binding (item_job.h), which the operation binds
// before the first item.
//
// backup_file writes the file's index line, item begin, path, properties record, ACL side
// stream, body marker and body, records the file in the catalogue and notes it for its archive
// bit (cleared only once the set has closed well: archive_clears.h). A folder is handed back
// to the dispatch as a "dirent://" item.
//
// restore_file consumes the item the stream has just found (its "H{" block read): with the
// restore operation it writes the file back in place or beneath the alternate folder under
// the job's rule for existing files; with the verify operation it compares the stored bytes
// with the disk. The item's path is outside input and is placed by restore_place.h; nothing
// is written outside the target, and no symbolic link is followed.
//
// Both report every failure through the transport's message slot, the job's counters and its
// outcome flags, and always answer 0.

#include <cstddef>

#include "engine/bundle/transport_record.h"

namespace qr::engine {

using BUNDLE_STATUS = int;
inline constexpr BUNDLE_STATUS bundle_status_ok = 0;

// `bundle_name`: "bndplain" for the engine's raw-file bundle, "bndosstate" for the
// system-state plug-in. `unfiltered` skips every exclusion rule.
BUNDLE_STATUS backup_file(bundle::BUNDLE_TRANSPORT_S* transport, const char* bundle_name,
                          bool unfiltered);
// With `may_defer` the file may be handed to the job's restore workers (item_job::finishing)
// and be written after the call returns; a plug-in, which reads what it restored at once,
// has it written before.
BUNDLE_STATUS restore_file(bundle::BUNDLE_TRANSPORT_S* transport, const char* bundle_name,
                           bool may_defer = true);

// With the job's verify pool (item_job::compares) a file's compare may still run when
// restore_file returns; its outcome is reported by a later call, or here: every outstanding
// one with `all`, else those already finished. A verify settles all before its job ends.
void settle_verifies(bundle::BUNDLE_TRANSPORT_S* transport, bool all);
// The same for the files of a restore written on the job's workers (item_job::finishing).
void settle_restores(bundle::BUNDLE_TRANSPORT_S* transport, bool all);
// The files of a restore handed to the workers and not yet reported.
size_t restores_in_flight();
// A block of an item whose text does not end where its size says (its size was damaged) may
// have taken the items after it for its payload: the set is read again from it, so they are
// found.
void set_back_damaged_block(const bundle::BUNDLE_TRANSPORT_S& t);

}  // namespace qr::engine
