#pragma once
// What backing up and restoring single files needs of the running job, bound by the operation
// before the first item and unbound after the last: the job parameters, the stop flags, the
// counters of the job status, the hooks into the catalogue, the tree scan and the virus check,
// and the outcome flags the dispatcher reads when the job ends.
//
// `backup_file` and `restore_file` are called with a transport only (bundles and plug-ins
// call them), so the job is reached through one process-wide binding. Only the job thread
// binds it and uses it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/item/archive_clears.h"
#include "engine/item/reached_items.h"
#include "engine/script/job_params.h"
#include "foundation/file_info.h"
#include "foundation/unistr.h"

namespace qr::engine {

class body_read_ahead;
struct scanned_file;
class verify_ahead;
class restore_ahead;
class folder_cache;

// The counters of the job status that items move. Each points at the job status field it
// stands for; by default at the record's own fields.
struct item_counters {
  int64_t files_finished = 0;
  int64_t bytes_finished = 0;
  int64_t files_processed = 0;
  int64_t bytes_processed = 0;
  int64_t filesize = 0;
};

// One catalogue row of a backed-up file (what AddFilesRecordEngine takes).
struct catalog_file_row {
  std::string name;
  std::string path;
  std::string size_and_time;  // "<file size=\"N\" time=\"T\"> </file>"
  std::string record_id;
  uint32_t sequence = 0;
  uint32_t offset = 0;
  uint32_t attributes = 0;
  int icon = -1;
  int file_type = 0;
};

// One catalogue row of a drive, folder or plug-in root (what AddDirRecordEngine takes).
struct catalog_dir_row {
  std::string name;
  std::string path;
  std::string record_id;
  std::string time_text;  // the modification time in decimal, or a size-and-time text
  uint32_t attributes = 0;
  uint32_t offset = 0;
  int icon = 1;
  int sequence = 0;
  int nonselect = 0;
  int file_type = 0;
};

struct item_job {
  const job_params* params = nullptr;
  // The job's stop flags (whole words that other threads set; read atomically).
  int32_t* stop_immed = nullptr;
  int32_t* stop_after_file = nullptr;
  // Set when the job cannot go on though nobody stopped it (its device refused the set's
  // data): the items stop as for a stop, without saying a user stopped them.
  int32_t* halt = nullptr;
  item_counters* counters = nullptr;  // the job status' counters; null: own_counters
  item_counters own_counters;
  std::string catalog_record_id;  // the job key

  // The tree scan's latest listing entry when it is this path (find_scan_item); empty: none.
  std::function<bool(const unistr& path, file_info& info)> find_scan_item;
  // What the tree scan's listing found of that entry (scanned_file.h), when it is this path;
  // empty or null: the file is reached by its path.
  std::function<const scanned_file*(const unistr& path)> scanned_item;
  // 1 when the file is infected (av_check_file); empty: no scanner.
  std::function<int(const unistr& path)> av_check_file;
  // Records a backed-up file in the catalogue; empty: no catalogue.
  std::function<void(const catalog_file_row& row)> add_file_record;
  // Records a drive or folder in the catalogue; empty: no catalogue.
  std::function<void(const catalog_dir_row& row)> add_dir_record;
  // Reads and compresses the bodies of the files the tree scan is about to hand out; null:
  // each file is read when it is stored.
  body_read_ahead* read_ahead = nullptr;
  // Compares the files of a verify on worker threads; null: each file is compared in turn.
  verify_ahead* compares = nullptr;
  // Writes the files of a restore back on worker threads; null: each file is written in turn.
  restore_ahead* finishing = nullptr;
  // The folder a restore wrote its latest file into, kept for the next; null: every file
  // walks to its folder.
  folder_cache* restore_folders = nullptr;
  // The items a restore or verify took up under their own names; null: not kept.
  reached_items* reached = nullptr;
  // Runs once an item has been counted, so those watching the job see it go; empty: none.
  std::function<void()> item_counted;
  // Waits while the job is paused (until it is resumed or stopped); empty: never pauses.
  std::function<void()> pause_point;

  // An import: the drives and folders recorded so far under the set's record id, so that a
  // file whose folders the set's index does not name still gets its catalogue row.
  std::string imported_record_id;
  std::unordered_set<std::string> imported_folders;

  // Outcome, read by the dispatcher at the end of the job.
  bool verify_error_seen = false;
  bool restore_warning_seen = false;
  // An item could not be stored or read whole: the job ends with errors.
  bool item_errors_seen = false;
  // The set cannot be read with the job's key (none given, or a wrong one): the job fails.
  bool key_failure_seen = false;

  // Files whose archive bit a backup clears once its set has closed well.
  archive_clears archive_bits;

  item_counters& count() { return counters ? *counters : own_counters; }
  bool stop_now() const { return flag_set(stop_immed) || flag_set(halt); }
  bool halted() const { return flag_set(halt); }
  // The item of this path (as the set names it) is the job's to restore, verify or name.
  void reach(std::string_view path) const {
    if (reached != nullptr) reached->add(path);
  }
  void honour_pause() const {
    if (pause_point) pause_point();
  }
  bool stop_requested() const { return stop_now() || flag_set(stop_after_file); }
  static bool flag_set(int32_t* flag) { return flag && std::atomic_ref<int32_t>(*flag).load() != 0; }
};

// Binds the job (not owned; null unbinds). Job thread only.
void bind_item_job(item_job* job);
// The bound job, or a process-wide idle job with default parameters when none is bound.
item_job& current_item_job();

// count_item: a skipped item counts as finished only in a disaster-recovery job; every item
// counts as processed. The byte counters stop at the ends of their range rather than wrap.
void count_item(item_job& job, int64_t size, bool skipped);
// Bytes of an item's data that have gone through.
void count_bytes(item_job& job, int64_t bytes);
// Bytes counted with count_bytes of an item that in the end was not stored or restored.
void take_back_bytes(item_job& job, int64_t bytes);

}  // namespace qr::engine
