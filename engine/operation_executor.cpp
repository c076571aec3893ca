#include "engine/operation_executor.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/qrcatalog.h"
#include "engine/engine_bundles.h"
#include "engine/engine_settings.h"
#include "engine/job_control.h"
#include "engine/operation_steps.h"
#include "foundation/job_log.h"
#include "foundation/registry_values.h"

namespace qr::engine {

using namespace operation_steps;

item_counters operation_steps::live_counters;

void operation_steps::set_option_bytes(const job_params& p) {
  char* bytes = state().jobstat.foldername;
  std::memset(bytes, 0, 10);
  bytes[0] = p.compress_files ? 1 : 0;
  bytes[1] = p.encrypt ? 1 : 0;
  bytes[2] = p.operation_text.str() == "backupverify" || p.operation_text.str() == "command_backupverify";
  bytes[3] = p.virus_scan ? 1 : 0;
}

unsigned operation_steps::configured_workers() {
  const std::string text = registry_read_value(unistr(settings_key_path), workers_value).str();
  const long workers = std::strtol(text.c_str(), nullptr, 10);
  return workers > 0 && workers <= 1024 ? unsigned(workers) : 0;
}

void publish_item_counters() {
  _QR_JOBSTATUS& status = state().jobstat;
  status.files_finished = live_counters.files_finished;
  status.bytes_finished = live_counters.bytes_finished;
  status.files_processed = live_counters.files_processed;
  status.bytes_processed = live_counters.bytes_processed;
  status.filesize = live_counters.filesize;
}

void run_operation(current_job& job, char letter) {
  operation op(job, letter);
  *op.transport = {};
  live_counters = item_counters{};
  job.items.params = &job.params;
  job.items.stop_immed = &state().StopImmed;
  job.items.stop_after_file = &state().StopAfterFile;
  job.halted = 0;
  job.items.halt = &job.halted;
  job.items.counters = &live_counters;
  // A backup's items are dispatched deep inside its bundles: the counters reach the job status
  // as each item is counted, not only once the selection is done.
  job.items.item_counted = publish_item_counters;
  // A file's bytes reach the job status as they go (the pause point comes before each piece
  // of a body), so that a large file shows its speed, not only its end.
  job.items.pause_point = [] {
    honour_pause();
    publish_item_counters();
  };
  bind_item_hooks(job.items);
  bind_item_job(&job.items);

  log_format1(unistr("\nStart: %s\n"), local_time_text());
  choose_device(op);
  if (choose_machine(op)) {
    op.rights.emplace(job, letter);
    // A set written beside the one it replaces is named by the name it is written for.
    log_format1(unistr(letter == operation_backup ? "Output Device: '%s'\n" : "Input Device: '%s'\n"),
                op.overwrite_aside ? job.params.device_url : job.open_text);
    if (job.script.record_id_given) {
      OpenTablesEngine(job.data_folder.str().c_str(), job.job_key.c_str(),
                       reads_sets_only(job.params));
      int set_number = 0;
      GetSetNumber(job.script.set_record_id.str().c_str(), job.open_text.str().c_str(), set_number);
      job.params.set_counter = set_number;
    }
    if (letter == operation_backup)
      run_backup(op);
    else
      run_reading(op);
  }
  bind_item_job(nullptr);
}

}  // namespace qr::engine
