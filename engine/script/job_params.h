#pragma once
// The job parameters: the settings of the running job. The dispatcher resets them at the start
// of every job (reset_job_parameters), the job-script reader fills them (job_script.h), and the
// operation, the bundles, the stream and the device layer read them while the job runs.
//
// One job runs at a time, so the engine keeps one record per process. It is written on the job
// thread before the operation starts; the threads the job starts read only fields that no
// longer change, apart from the working fields of their own parts. `burn_cancel` is the one
// field another thread writes while the job runs (a stop request), hence atomic.
//
// Texts are unistr unless they serve narrow callers (`alt_path`, the lists, `ek_text`), which
// hold UTF-8. Fields whose comment says "not reset" keep the last job's value until the reader
// sets them.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/unistr.h"

namespace qr::engine {

// A list of narrow (UTF-8) texts; its size is the list's count.
using text_list = std::vector<std::string>;

inline constexpr int span_media_entries = 500;
inline constexpr int default_timeout_seconds = 30;
inline constexpr int default_chunk = 2000;
inline constexpr int default_log_write_opt = 3;
inline constexpr int default_log_notify_opt = 3;

// Values of `exist_action`.
inline constexpr int exist_never_replace = 0;   // "norepl"
inline constexpr int exist_replace_older = 1;   // "ifolder"
inline constexpr int exist_always_replace = 2;  // "always"

// Every field that the reset sets, each at its reset value.
struct job_reset_fields {
  // Job and set.
  unistr operation_text;  // "backup", "backupverify", "verify", "restore", "rebuild"
  unistr set_name;
  int backup_type = 0;
  int bkp_acl = -1;
  int restore_acl = -1;
  int partial_bck = 0;  // 1: keep and record a stopped backup
  int dr_bck = 0;       // non-zero: made for, or restoring, disaster recovery
  uint32_t time = 0;    // seconds since 1970; the dispatcher sets it before the reader runs
  unistr before_command;  // enclosed in double quotes by the reader
  unistr after_command;
  int exist_action = exist_never_replace;
  std::string alt_path;  // alternate restore location

  // Device.
  unistr device_url;   // the device's open text
  unistr device_type;  // "Disk", "Tape", "CD", "Removable"; "tape"/"disk" for imports
  unistr device_name;
  unistr media_name;
  unistr tape_set;
  int overwrite_media = 0;
  int autoformat = 0;
  int retension = 0;
  unistr eject;
  int timeout = default_timeout_seconds;
  unistr disc_path;
  unistr temp_dir;  // buffer folder: a base folder + "\Buffered\" + job key
  // temp_dir is the program folder's own (no folder named in the script): the service makes
  // it for the job's user (engine/stage_folder.h).
  bool stage_in_program_folder = false;
  int burnproof = 0;
  int speed = 0;
  int test_write = 0;
  int erase = 0;
  int close_disc = 0;
  int chunk = default_chunk;
  int free = 0;          // megabytes that must stay free on the target disk
  int set_counter = 0;   // 1 for tape imports, advanced per imported set
  int max_media_seq = -1;
  std::array<int, span_media_entries> span_media_table{};  // span n -> its medium's number
  uint8_t disc_burn = 0;
  int disc_read = 0;
  unistr disc_name;
  int start_seq = -1;
  int start_offset = -1;  // low 32 bits of the first selection path's offset
  std::string start_path;  // the selection path whose place they are
  // Every chosen path of the first medium with the place the catalogue stored for it: a
  // restore looks for each one's index line there before it takes the set.
  struct stored_choice {
    std::string path;
    int64_t offset = 0;  // low 32 bits, as the index line keeps it
  };
  std::vector<stored_choice> stored_choices;
  // The catalogue key of the set a restore script was made for, as its index path names it
  // ("<index folder>\<key>.xml"); empty when the script names none.
  std::string set_key;

  // Data handling.
  bool compress_files = true;
  bool encrypt = false;
  unistr keyval;        // the set password
  std::string ek_text;  // hexadecimal key check of the volume header
  bool virus_scan = false;
  bool skip_infected = true;

  // Log and notification.
  int log_write_opt = default_log_write_opt;  // 0: the job log is not kept
  int print_log = 0;
  int log_notify_opt = default_log_notify_opt;

  // Selection.
  text_list inclusions;  // sorted
  text_list exclusions;
  text_list restore_selection;  // matched as substrings by restore_selection_hit
  text_list default_exclusions;
  text_list include_patterns;
  bool skip_hidden = false;
  bool skip_readonly = false;
  bool skip_system = false;
  int fil_defa = 0;
  int incl_fil = 0;
  int nfiles = 0;
  int64_t tot = 0;  // the selected bytes: a restore of a set can select more than 2 GiB
  // What the bound plug-ins report for the selected plug-in items.
  int64_t plugin_files = 0;
  int64_t plugin_bytes = 0;
  // Some plug-in item of the selection is "database://Program Database".
  bool program_database_selected = false;
};

struct job_params : job_reset_fields {
  // Set when a stop request finds a disc write waiting; cleared by the reset.
  std::atomic<bool> burn_cancel{false};
  // Not reset.
  bool direct_restore = false;  // false at each parse, true for "drestore"
  int64_t fcnt = 0;
  int64_t bcnt = 0;
};

// Sets every field but the ones marked "not reset" to its reset value.
void reset_job_parameters(job_params& params);

// Whether the job reads sets only, recording no file index of its own (so it makes no job
// folder in the catalogue): a restore or a verify.
inline bool reads_sets_only(const job_params& params) {
  const std::string operation = params.operation_text.str();
  return operation == "restore" || operation == "verify";
}

// Selection test results.
inline constexpr int selection_excluded = -1;
inline constexpr int selection_not_selected = 0;
inline constexpr int selection_selected = 1;

// Whether a path (a local path, "\*.*" and a trailing "\" ignored) is selected by the job's
// inclusions and exclusions, exclusions first; with `ancestors` a folder on the way to an
// inclusion counts as selected. Everything is selected in a disaster-recovery restore.
int selection_test(const job_params& params, const unistr& path, bool ancestors);

// Whether `path` is the list entry `entry` itself or lies below it (a drive root's entry
// covers every path on the drive), compared as selection_test compares.
bool below_entry(const std::string& entry, const unistr& path);

// A restore of a counted selection of chosen items (not a disaster-recovery or direct one):
// the count says when every chosen file is back, and what it lacks names a loss.
inline bool restore_counts_chosen(const job_params& params) {
  return params.nfiles > 0 && params.dr_bck == 0 && !params.direct_restore;
}

// True when an entry of `restore_selection` occurs in the text (exact case).
bool restore_selection_hit(const job_params& params, const std::string& text);

}  // namespace qr::engine
