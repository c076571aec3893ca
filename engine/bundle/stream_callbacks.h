#pragma once
// The job's bundle stream behind the transport record: the job thread makes one stream the
// job's stream, and the callbacks that fill_transport puts into a transport reach it without
// an argument. What the stream cannot do itself (handing a nested item to the bundle dispatch,
// probing an item's size) comes from hooks the engine supplies.

#include <functional>

#include "engine/bundle/bundle_stream.h"
#include "engine/bundle/transport_record.h"

namespace qr::bundle {

struct stream_hooks {
  // A copy of the transport whose path holds the nested item.
  std::function<void(BUNDLE_TRANSPORT_S&)> nested_backup_item;
  std::function<void(BUNDLE_TRANSPORT_S&)> nested_restore_item;
  std::function<int(BUNDLE_TRANSPORT_S&, const char* format, const char* path)> size_probe_item;
  // The device refused the set's data: nothing more can reach the set.
  std::function<void()> device_refused;
};

// Makes `stream` (not owned; null for none) the job's stream. Only the job thread calls it.
void set_job_stream(bundle_stream* stream, stream_hooks hooks = {});
bundle_stream* job_stream();

// Whether the transport's data writes go to the job's stream (its write slot is the one
// fill_transport puts there).
bool writes_to_job_stream(const BUNDLE_TRANSPORT_S& t);
// Likewise for its block reads.
bool reads_job_stream(const BUNDLE_TRANSPORT_S& t);

// Fills every callback slot of `t` for its operation: nested backup only for a backup,
// nested restore only for a restore or verify; the message slot is left as it is.
void fill_transport(BUNDLE_TRANSPORT_S& t);

}  // namespace qr::bundle
