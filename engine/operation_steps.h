#pragma once
// The steps of one operation of the running job (operation_executor.h), shared by the files
// that hold them: the device it opens and its set's opening and closing
// (operation_device.cpp), a backup (operation_backup.cpp), a restore or verify
// (operation_reading.cpp) and the sets an import reads (operation_import.cpp). Only those
// files and the executor see them.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "devices/device_handle.h"
#include "engine/bundle/stream_session.h"
#include "engine/bundle/transport_callbacks.h"
#include "engine/current_job.h"
#include "engine/item/item_job.h"
#include "engine/job_set_rights.h"
#include "engine/job_state.h"
#include "engine/operation_executor.h"

namespace qr::engine::operation_steps {

inline constexpr int64_t megabyte = 1048576;

// What one operation keeps between its steps.
struct operation {
  operation(current_job& j, char l) : job(j), letter(l) {}
  current_job& job;
  char letter;
  std::unique_ptr<bundle::BUNDLE_TRANSPORT_S> transport = std::make_unique<bundle::BUNDLE_TRANSPORT_S>();
  dev::device_job device_job;
  dev::device_handle device;
  bundle::stream_session session;
  bool opened = false;
  bool overwrite_aside = false;  // a scheduled overwrite writes beside the old set
  std::optional<job_set_rights> rights;  // made once the device is chosen
};

// A set or medium the job's user may not use was refused: nothing of it was read or written.
inline bool refused_by_rights(const operation& op) { return op.rights && op.rights->refused(); }

template <size_t N>
void put_text(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

inline job_state& state() { return shared_job_state(); }

inline bool is_tape(const job_params& p) { return p.device_type.compare(unistr("Tape"), true) == 0; }

// The counters the items move, which publish_item_counters copies into the job status.
extern item_counters live_counters;

void set_option_bytes(const job_params& p);
// The "Workers" setting; 0 (one per core) when it is missing or no positive number.
unsigned configured_workers();

// Step 4: which device the operation opens, and under which name it is recorded.
void choose_device(operation& op);
// Step 6: the device server. False when the job asked for discovery and no server answered.
bool choose_machine(operation& op);
int open_set(operation& op);
// Closes the set; a set that did not close whole fails the job unless a stop explains it.
// True when the set was open and closed whole.
bool close_set(operation& op);
void keep_span_table(operation& op);

void run_backup(operation& op);
// A restore, a verify or an import.
void run_reading(operation& op);

// What a tape import had counted when its current set began.
struct imported_totals {
  int64_t files = 0;
  int64_t bytes = 0;
};
// A set counts as imported once read whole: not when the device could not read it on, nor
// when the job was stopped inside it.
void count_imported_set(operation& op);
// Each set of a tape goes into the catalogue under its own id, with its own file index.
void begin_imported_set(current_job& job);
void record_imported_set(const operation& op, imported_totals& before);
// At the end of a tape set: records it and opens the tape's next set. False when there is
// none (or it cannot be opened): the import has read the tape.
bool next_imported_set(operation& op, imported_totals& before);

}  // namespace qr::engine::operation_steps
