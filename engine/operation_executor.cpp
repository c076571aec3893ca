#include "engine/operation_executor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "catalog/qrcatalog.h"
#include "engine/catalogued_items.h"
#include "devices/device_handle.h"
#include "devices/device_list.h"
#include "devices/remote/device_server_finder.h"
#include "engine/backup_watchers.h"
#include "engine/disc_job_settings.h"
#include "engine/bundle/bundle_format.h"
#include "engine/bundle/set_identity.h"
#include "engine/bundle/stream_session.h"
#include "engine/bundle/transport_callbacks.h"
#include "engine/engine_bundles.h"
#include "engine/engine_codes.h"
#include "engine/engine_settings.h"
#include "engine/file_selection.h"
#include "engine/item/acl_stream.h"
#include "engine/item/body_read_ahead.h"
#include "engine/item/catalog_rows_behind.h"
#include "engine/item/file_items.h"
#include "engine/item/folder_cache.h"
#include "engine/item/held_counts.h"
#include "engine/item/own_file_changes.h"
#include "engine/item/restore_pool.h"
#include "engine/item/verify_ahead.h"
#include "engine/job_control.h"
#include "engine/job_history.h"
#include "engine/job_set_rights.h"
#include "engine/job_state.h"
#include "engine/message_procedures.h"
#include "engine/qrkernel.h"
#include "engine/scan/folder_stamps.h"
#include "engine/scan/message_filter.h"
#include "engine/scheduled_set.h"
#include "engine/script/counted_restore_end.h"
#include "engine/script/text_compare.h"
#include "engine/size_text.h"
#include "engine/stage_folder.h"
#include "foundation/job_log.h"
#include "foundation/path_names.h"
#include "foundation/registry_values.h"
#include "foundation/unc_files.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/special_folders.h"

namespace qr::engine {
namespace {

constexpr double fresh_counts_seconds = 300.0;
constexpr int64_t megabyte = 1048576;
constexpr char default_port[] = "12345";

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
bool refused_by_rights(const operation& op) { return op.rights && op.rights->refused(); }

// The set name a scheduled backup got with its date, for the verify that follows it.
unistr& scheduled_set_name() {
  static unistr* const name = new unistr;
  return *name;
}
bool scheduled_set_named = false;

item_counters live_counters;

template <size_t N>
void put_text(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

job_state& state() { return shared_job_state(); }

bool is_scheduled(const current_job& job) { return job.activity.compare(unistr("schedule"), true) == 0; }

bool is_tape(const job_params& p) { return p.device_type.compare(unistr("Tape"), true) == 0; }

std::string request_scriptpath() {
  const _QR_JOBINFO& r = state().CurJobInfo;
  return std::string(r.scriptpath, strnlen(r.scriptpath, sizeof r.scriptpath));
}

// A progress message as the status names the current item: the progress window says the
// operation itself, and a field holds one line.
std::string progress_text(const bundle::BUNDLE_TRANSPORT_S* t, std::string_view text) {
  const std::string_view word = t != nullptr ? bundle::op_word(t->op) : "";
  if (!word.empty() && text.substr(0, word.size()) == word) text.remove_prefix(word.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

// Messages of the bundles and items: progress names the current file, the rest goes to the
// job log at its level when the job's log setting lets that level pass.
void job_message(int level, bundle::BUNDLE_TRANSPORT_S* t, const char* text) {
  if (level < 0) {
    put_text(state().jobstat.filename, progress_text(t, text));
    return;
  }
  const job_params* params = current_item_job().params;
  if (message_passes(params ? params->log_write_opt : default_log_write_opt, level))
    log_level_line(level, unistr(text));
}

std::string windows_folder() {
  std::u16string folder;
  if (fs::windows_folder(folder) != fs::ok) return "C:\\WINDOWS";
  return unistr(folder.c_str()).str();
}

void set_option_bytes(const job_params& p) {
  char* bytes = state().jobstat.foldername;
  std::memset(bytes, 0, 10);
  bytes[0] = p.compress_files ? 1 : 0;
  bytes[1] = p.encrypt ? 1 : 0;
  bytes[2] = p.operation_text.str() == "backupverify" || p.operation_text.str() == "command_backupverify";
  bytes[3] = p.virus_scan ? 1 : 0;
}

// Whether the device URL names a set file ("disk://") on a drive that is not removable.
bool set_file_on_fixed_drive(const unistr& device_url) {
  const std::u16string_view url = device_url.view();
  constexpr std::u16string_view disk = u"disk://";
  if (url.size() < disk.size() + 2 || url.substr(0, disk.size()) != disk) return false;
  fs::drive_entry drive;
  return url[disk.size() + 1] != u':' || !fs::find_drive(url[disk.size()], drive) ||
         !drive.is_removable();
}

// Step 4: which device the operation opens, and under which name it is recorded.
void choose_device(operation& op) {
  current_job& job = op.job;
  job_params& p = job.params;
  const _QR_JOBINFO& request = state().CurJobInfo;
  job.open_text = p.device_url;
  if (op.letter == operation_import) {
    const std::string path = request_scriptpath();
    if (path.size() >= 7 && unistr(path.substr(0, 7).c_str()).compare(unistr("tape://"), true) == 0) {
      p.device_type = unistr("tape");
      p.device_name = unistr(path.substr(7).c_str());
      job.open_text = unistr(("tape://" + path.substr(7)).c_str());
      p.set_counter = 1;
    } else {
      job.open_text = unistr(("disk://" + path).c_str());
    }
    p.device_url = job.open_text;
  } else if (is_scheduled(job) && op.letter == operation_backup && request.bSchedOverwrite != 0 &&
             p.device_url.str().rfind("disk://", 0) == 0) {
    // The old set stays until the new one has closed well.
    job.open_text = overwrite_work_url(p.device_url);
    op.overwrite_aside = true;
  } else if (is_scheduled(job) && op.letter == operation_backup) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    job.open_text = dated_set_name(job.open_text, local);
    scheduled_set_name() = job.open_text;
    scheduled_set_named = true;
    p.device_url = job.open_text;
  } else if (op.letter == operation_backup && set_file_on_fixed_drive(p.device_url) &&
             set_file_replaceable(p.device_url)) {
    // A set file written again: the old set stays whole, and restorable, until the new one
    // has closed well. (A removable disk asks first whether the set on it may be overwritten,
    // and a set spanning disks cannot be put in place on each of them at the end. What the
    // new set may not replace is refused as its device opens, before anything is written.)
    job.open_text = overwrite_work_url(p.device_url);
    op.overwrite_aside = true;
  } else if (op.letter == operation_verify && scheduled_set_named) {
    job.open_text = scheduled_set_name();
    p.device_url = job.open_text;
    p.disc_path = unistr(job.open_text.str().substr(std::min<size_t>(7, job.open_text.str().size())).c_str());
  }
  if (p.device_url.str().rfind("disc://", 0) == 0) {
    const std::string text = job.open_text.str();
    const bool backing_up = op.letter == operation_backup;
    p.disc_burn = backing_up ? 1 : 0;
    p.disc_read = backing_up ? 0 : 1;
    if (op.letter == operation_restore) p.disc_path = unistr(text.size() > 7 ? text.substr(7).c_str() : "");
    p.disc_name = unistr(text.size() > 10 ? text.substr(10).c_str() : "");
    if (backing_up)
      if (const std::string refusal = prepare_stage_folder(job); !refusal.empty())
        log_level_format1(log_level_error, unistr("The disc's stage folder cannot be used: %s\n"),
                          unistr(refusal.c_str()));
    job.open_text = unistr(("disk://" + (backing_up ? p.temp_dir.str() + "\\" + p.disc_name.str()
                                                    : p.disc_path.str())).c_str());
  }
  put_text(state().jobstat.device,
           (p.disc_burn || op.overwrite_aside ? p.device_url : job.open_text).str());
  put_text(state().jobstat.altdevice, job.open_text.str());
}

// Device servers on the directly connected networks, one address a line: the finder listens
// a moment, the probe goes out, and the answers of the next moment are taken.
unistr discover_device_server() {
  constexpr auto settle = std::chrono::seconds(1);
  dev::start_device_server_finder();
  std::this_thread::sleep_for(settle);
  dev::probe_device_servers();
  std::this_thread::sleep_for(settle);
  const unistr found = dev::list_device_servers();
  dev::stop_device_server_finder();
  return found;
}

std::string first_device_server() {
  const std::string found = discover_device_server().str();
  return found.substr(0, found.find('\n'));
}

// Step 6: the device server. False when the job asked for discovery and no server answered.
bool choose_machine(operation& op) {
  constexpr char device_server_port[] = "12345";
  current_job& job = op.job;
  job.machine_text = unistr();
  if (job.script.device_server.str().rfind("[autodetect]", 0) != 0) return true;
  const std::string server = first_device_server();
  if (server.empty()) {
    log_level_line(log_level_error, unistr("No deviceserver(s) found\n"));
    return false;
  }
  job.machine_text = unistr(("remote://" + server + ":" + device_server_port).c_str());
  log_format1(unistr("Machine: remote: '%s'\n"), job.machine_text);
  return true;
}

// Where the device shows its progress (a tape's steps, a wait for a drive).
void fill_status_settings(dev::device_job& d) {
  d.show_status = [](const std::string& text) { put_text(state().jobstat.status, text); };
  d.status_text = [] {
    const auto& status = state().jobstat.status;
    return std::string(status, strnlen(status, sizeof status));
  };
  d.show_device = [](const std::string& text) { put_text(state().jobstat.device, text); };
}

// What the tape side of the device reads of the job.
void fill_tape_settings(dev::device_job& d, const job_params& p) {
  d.device_name = p.device_name.str();
  d.set_name = p.tape_set.str();
  d.device_url = p.device_url.str();
  d.overwrite = p.overwrite_media != 0;
  d.autoformat = p.autoformat == 1;
  d.retension = p.retension == 1;
  d.eject = !p.eject.empty() && p.eject.str()[0] == 'Y';
  d.tape_set_number = p.set_counter;
}

// The tape's label may have named the set's URL, and a backup learnt the set's number.
void take_tape_outcome(operation& op) {
  job_params& p = op.job.params;
  if (!is_tape(p)) return;
  p.media_name = unistr(op.device_job.media_label.c_str());
  if (!op.device_job.device_url.empty()) p.device_url = unistr(op.device_job.device_url.c_str());
  if (op.device_job.tape_set_number > 0) p.set_counter = op.device_job.tape_set_number;
  // An import records the set under the id its tape gives it, with the set's name.
  if (!op.device_job.rebuild_record_id.empty()) {
    op.job.items.catalog_record_id = op.device_job.rebuild_record_id;
    p.tape_set = unistr(op.device_job.set_name.c_str());
  }
}

int open_set(operation& op) {
  current_job& job = op.job;
  const job_params& p = job.params;
  put_text(state().jobstat.status, "Opening device...");
  bundle::BUNDLE_TRANSPORT_S& t = *op.transport;
  t.op = op.letter;
  op.device_job.media_label = p.media_name.str();
  op.device_job.timeout = p.timeout;
  op.device_job.activity = p.operation_text.str();
  op.device_job.job_key = job.job_key;
  op.device_job.disc_read = p.disc_read;
  op.device_job.tape_unbuffered = op.letter == operation_import;
  // A checked set is read from its header on, never from a stored place inside it.
  const bool from_start = op.rights && op.rights->checks_reads();
  op.device_job.restore_start_sequence = from_start ? -1 : p.start_seq;
  op.device_job.restore_start_offset = from_start ? -1 : p.start_offset;
  op.device_job.spans.clear();
  fill_status_settings(op.device_job);
  if (is_tape(p)) fill_tape_settings(op.device_job, p);
  fill_disc_settings(op.device_job, p);
  const unistr url = job.machine_text.empty() ? job.open_text : job.machine_text;
  if (op.device.attach(url, op.device_job) != 0 || op.device.device() == nullptr) return -1;
  bundle::stream_job s;
  s.url = job.open_text.str();
  s.encrypt = p.encrypt;
  s.key = p.keyval.str();
  s.disaster_recovery = p.dr_bck;
  s.windir = windows_folder();
  s.job_key = job.job_key;
  s.disc_burn = p.disc_burn != 0;
  s.disc_path = p.disc_path.str();
  s.disc_read = p.disc_read != 0;
  s.activity = p.operation_text.str();
  // Running past a tape's last set is how a tape import ends: no error for it.
  s.quiet_open_failure = op.letter == operation_import && is_tape(p) && p.set_counter > 1;
  s.prompts = message_procedure(state().CurJobInfo.pMsgProc);
  if (op.letter == operation_import) s.feed = [](const char* line) { note_index_line(line); };
  s.hooks = engine_stream_hooks();
  // Nothing more can reach a set its device refused: the job goes no further rather than
  // read and compress every remaining file for nothing. Nobody stopped it: it fails.
  int32_t* const halt = &job.halted;
  s.hooks.device_refused = [halt] { std::atomic_ref<int32_t>(*halt).store(1); };
  if (op.rights) op.rights->arm(s, op.device_job);
  if (op.session.open(*op.device.device(), t, s) != 0) {
    if (op.session.cancelled()) atomic_flag_of(state().StopImmed).store(1);
    return -1;
  }
  op.opened = true;
  // A device that took the stored place of the first chosen item starts reading there.
  if (p.start_offset > 0 && op.device_job.restore_start_offset < 0 && !from_start)
    op.session.stream()->start_at(p.start_offset);
  if (op.letter == operation_backup) job.opened_set = job.open_text;
  take_tape_outcome(op);
  t.message = job.params.log_write_opt != 0 ? bundle::register_callback(&job_message) : 0;
  return 0;
}

// Closes the set; a set that did not close whole fails the job unless a stop explains it.
// True when the set was open and closed whole.
bool close_set(operation& op) {
  put_text(state().jobstat.status, is_tape(op.job.params) ? "Rewinding tape and closing device..."
                                                        : "Closing device...");
  if (!op.opened) return false;
  // A set its device refused closes as a stopped one would: a disc is not burnt with it.
  const int closed = op.session.close(stop_requested() || op.job.halted != 0);
  op.opened = false;
  if (op.session.cancelled()) atomic_flag_of(state().StopImmed).store(1);
  if (op.session.key_rejected()) op.job.items.key_failure_seen = true;
  if (closed != 0 && !stop_requested()) op.job.failed = true;
  return closed == 0;
}

void keep_span_table(operation& op) {
  for (int n = 1; n < span_media_entries; ++n)
    op.job.params.span_media_table[static_cast<size_t>(n)] = op.device_job.spans.medium_of(n);
}

void record_backup(operation& op) {
  current_job& job = op.job;
  const job_params& p = job.params;
  Backup row{};
  fill_row_heading(row, job.job_key, job);
  const bool by_url = p.disc_burn != 0 || is_tape(p);
  // A set written beside the one it replaces is recorded under the name its set now has: the
  // set's own once it took the old one's place, else the one it was written under.
  put_text(row.BKPSET_PTH, (by_url ? p.device_url : job.open_text).str());
  put_text(row.IDX_PTH, p.encrypt ? p.ek_text : std::string(" "));
  row.MAX_SEQ_NO = p.max_media_seq;
  row.STATUS_IND = job_row_status(job);
  row.ACTIVITY = row_backup;
  put_text(row.COMP_NAME, job.computer_name);
  row.ENCRYP_IND = p.encrypt ? 1 : 0;
  row.FILES = state().jobstat.files_finished;
  if (row.FILES == 0 && row.STATUS_IND == row_completed) row.FILES = 1;
  row.BYTES = state().jobstat.bytes_finished;
  row.MED_TYPE = p.disc_burn ? media_disc : is_tape(p) ? media_tape : media_disk;
  row.DR_IND = p.dr_bck != 0 ? 1 : 0;
  keep_in_history(row, job);
  put_text(state().jobstat.status, "Updating database. Please wait...");
  if (!stop_requested() || p.partial_bck == 1) add_catalogue_row(row, job, job.items.catalog_record_id);
}

// The catalogue key written in a set's header; empty when the set cannot be read.
std::string set_key_of(const unistr& device_url) {
  std::string path = device_url.str();
  char key[16] = {};
  int32_t number = 0;
  return QrGetBackupSetID(path.data(), key, &number) == engine_ok ? std::string(key) : std::string();
}

// A backup replaced an older set's files (written again in place, or a scheduled overwrite):
// its catalogue row and file index go with them, or the catalogue would offer files no set
// holds any more. Deleting closes the
// file index tables, which are opened again for the rest of the job.
void forget_replaced_set(const current_job& job, const std::string& key) {
  DeleteRecIDEngine(key.c_str());
  CloseTablesEngine();
  OpenTablesEngine(job.data_folder.str().c_str(), job.job_key.c_str(), false);
}

// The catalogue rows of a backup's items, recorded behind the job thread for as long as the
// scope lasts; every row is in once it ends. A plug-in recording its own rows meanwhile waits
// for those handed over before it.
class rows_recorded_behind {
 public:
  explicit rows_recorded_behind(item_job& items)
      : items_(items),
        files_(items.add_file_record),
        folders_(items.add_dir_record),
        behind_(files_, folders_, [] { MarkRowsBehindThread(); }) {
    if (!files_ || !folders_) return;
    items_.add_file_record = [this](const catalog_file_row& row) { behind_.add(row); };
    items_.add_dir_record = [this](const catalog_dir_row& row) { behind_.add(row); };
    SetRowsBehindSettle([this] { behind_.settle(); });
  }
  ~rows_recorded_behind() {
    behind_.wait();
    SetRowsBehindSettle({});
    items_.add_file_record = files_;
    items_.add_dir_record = folders_;
  }
  rows_recorded_behind(const rows_recorded_behind&) = delete;
  rows_recorded_behind& operator=(const rows_recorded_behind&) = delete;

 private:
  item_job& items_;
  const std::function<void(const catalog_file_row&)> files_;
  const std::function<void(const catalog_dir_row&)> folders_;
  catalog_rows_behind behind_;
};

// The "Workers" setting; 0 (one per core) when it is missing or no positive number.
unsigned configured_workers() {
  const std::string text = registry_read_value(unistr(settings_key_path), workers_value).str();
  const long workers = std::strtol(text.c_str(), nullptr, 10);
  return workers > 0 && workers <= 1024 ? unsigned(workers) : 0;
}

// The device refused the set's data: only what reached it counts as backed up.
void count_what_the_set_holds(held_counts& held, int64_t delivered) {
  held.delivered(delivered);
  held.take_back(live_counters);
  publish_item_counters();
  const _QR_JOBSTATUS& status = state().jobstat;
  unistr line;
  unistr::format(line, "The backup set is incomplete: it holds only the first %lld files (%s)\n",
                 static_cast<long long>(status.files_finished), size_text(status.bytes_finished).c_str());
  log_level_line(log_level_error, line);
}

void run_backup(operation& op) {
  current_job& job = op.job;
  job_params& p = job.params;
  _QR_JOBSTATUS& status = state().jobstat;
  put_text(status.task, "Backup");
  status.mindisk = static_cast<int64_t>(p.free) * megabyte;
  status.curtask = 1;
  set_option_bytes(p);
  job.items.catalog_record_id = job.job_key;
  forget_own_changes();
  // The set file the job opens is deleted as its device opens: the set it held (written in
  // place on a removable disk, or a new set an earlier run left beside its old one) is gone
  // from then on, whichever road started the job, and its catalogue rows go with it once the
  // job ends (a refused start leaves both).
  const bool on_disk = !p.disc_burn && !is_tape(p) && job.open_text.str().rfind("disk://", 0) == 0;
  const std::string overwritten_key = on_disk ? set_key_of(job.open_text) : std::string();
  bool overwritten = false;
  bool closed_whole = false;
  if (open_set(op) != 0) {
    job.failed = true;
  } else {
    overwritten = !overwritten_key.empty();
    const bool fresh = std::difftime(std::time(nullptr), static_cast<std::time_t>(p.time)) <=
                       fresh_counts_seconds;
    if (fresh) {
      status.files_selected = p.fcnt;
      status.bytes_selected = p.bcnt;
      atomic_flag_of(status.scanComplete).store(1);
    }
    backup_watchers watchers;
    watchers.start(!fresh, job.identity_handle.load());
    put_text(status.status, "Backup running...");
    held_counts held;
    const bundle::bundle_stream* stream = op.session.stream();
    job.items.item_counted = [&held, stream] {
      held.counted(stream->bytes_written(), live_counters);
      held.delivered(stream->bytes_delivered());
      publish_item_counters();
    };
    {
      body_read_ahead read_ahead(configured_workers(), p.compress_files);
      rows_recorded_behind rows(job.items);
      job.items.read_ahead = &read_ahead;
      backup_selection(*op.transport, job.script_path);
      job.items.read_ahead = nullptr;
    }
    job.items.item_counted = publish_item_counters;
    watchers.stop();
    publish_item_counters();
    p.max_media_seq = op.session.media_count();
    const bool whole = close_set(op);
    keep_span_table(op);
    if (op.session.refused()) job.failed = true;
    closed_whole = whole && !job.failed;
    // A tape tells how much of the set reached it, also when its last data did not (it
    // filled as the set closed, and no next tape came).
    if (op.session.refused() || (!whole && is_tape(p) && !stop_requested()))
      count_what_the_set_holds(held, op.session.bytes_delivered());
  }
  const bool good = !stop_requested() && !job_failed(job);
  if (good)
    job.items.archive_bits.apply();
  else
    job.items.archive_bits.discard();
  // the catalogue keys of the sets this run replaced
  std::vector<std::string> replaced_keys;
  if (overwritten) replaced_keys.push_back(overwritten_key);
  if (op.overwrite_aside) {
    const std::string old_key = set_key_of(p.device_url);
    if (good && replace_with_work_set(p.device_url)) {
      job.open_text = p.device_url;
      replaced_keys.push_back(old_key);
    } else if (good || (closed_whole && !stop_requested())) {
      // What holds the set's name is not the user's to replace (another user's file in a
      // folder others write), or the new set left something out: it is kept where it was
      // written, and named, and the old set stays.
      const std::string kept =
          "the set " + p.device_url.str() +
          (good ? " could not be replaced" : " was not replaced, as the backup ended with errors") +
          ": the new set stays as " + job.open_text.str();
      log_level_format1(log_level_error, unistr("%s\n"), unistr(kept.c_str()));
    } else {
      remove_set_files(job.open_text);
    }
  }
  record_backup(op);
  for (const std::string& key : replaced_keys)
    if (!key.empty() && key != job.job_key) forget_replaced_set(job, key);
  if (p.disc_burn) {
    if (p.stage_in_program_folder)
      remove_stage_folder(job);
    else
      unc_remove(p.temp_dir);
    p.disc_burn = 0;
  }
}

void record_restore(operation& op) {
  current_job& job = op.job;
  const job_params& p = job.params;
  Backup row{};
  fill_row_heading(row, job.job_key, job);
  put_text(row.SCRIPT, "Restore");
  put_text(row.BKPSET_PTH, (p.disc_read ? p.device_url : job.open_text).str());
  row.MED_TYPE = p.disc_read ? media_disc : media_disk;
  put_text(row.IDX_PTH, "None");
  row.MAX_SEQ_NO = 1;
  row.STATUS_IND = job_row_status(job);
  row.ACTIVITY = row_restore;
  row.ENCRYP_IND = p.encrypt ? 1 : 0;
  put_text(row.COMP_NAME, job.computer_name);
  keep_in_history(row, job);
  put_text(state().jobstat.status, "Updating database. Please wait...");
  add_job_row(row);
}

// A restore of a counted selection has its files once as many as were selected are restored;
// files left out by the selection do not count towards it. Files still being written on the
// workers may yet count: they are waited for once they could make up the number.
bool restore_selection_done(const current_job& job, bundle::BUNDLE_TRANSPORT_S& t) {
  const job_params& p = job.params;
  if (!restore_counts_chosen(p)) return false;
  if (state().jobstat.files_finished + int64_t(restores_in_flight()) >= p.nfiles) {
    settle_restores(&t, true);
    publish_item_counters();
  }
  return state().jobstat.files_finished >= p.nfiles;
}

// A restore of a counted selection that ended before it restored them all says how many it
// left out: the set ended early, could not be read on, or the job was stopped.
void report_unrestored(const job_params& p) {
  if (!restore_counts_chosen(p)) return;
  const int64_t left = int64_t(p.nfiles) - state().jobstat.files_finished;
  if (left <= 0) return;
  unistr line;
  unistr::format(line, "Selected files not restored: %lld of %d\n", static_cast<long long>(left),
                 p.nfiles);
  log_level_line(stop_requested() ? log_level_warning : log_level_error, line);
}

// A restore script names the set it was made for, and chose its items by the places that
// set stored them at: another set file in its place (the set was replaced, or another one
// put under its name) holds other data there, and is not read. A verify made for a set says
// nothing of another one, and does not read it either. A damaged index line of a chosen item
// says the set is damaged there, not that it is another.
bool holds_the_set_made_for(const operation& op) {
  const current_job& job = op.job;
  const job_params& p = job.params;
  if (p.set_key.empty() || job.open_text.str().rfind("disk://", 0) != 0) return true;
  const std::string set = job.open_text.str();
  // Enough chosen paths to tell an imported set from another; a set file is not read through
  // once for each of a very long selection.
  constexpr size_t most_places = 256;
  std::vector<bundle::chosen_place> places;
  for (const job_params::stored_choice& choice : p.stored_choices) {
    if (places.size() == most_places) break;
    places.push_back({choice.path, choice.offset});
  }
  bundle::set_catalogue catalogue;
  catalogue.keeps = [&](const std::string& key) { return set_catalogued(job.data_folder, key); };
  catalogue.recorded = [&](const std::string& key) {
    return recorded_set_of(job.data_folder, key);
  };
  // Read once, and only when a line near a chosen one is to be told from another item's.
  std::optional<std::unordered_set<std::string>> listed;
  catalogue.lists = [&](const std::string& path) {
    if (!listed) {
      listed.emplace();
      for_each_catalogued_item(job.data_folder, p.set_key,
                               [&](const std::string& item, bool) { listed->insert(item); });
    }
    return listed->contains(path);
  };
  const bundle::set_identity found = bundle::identify_set(set, p.set_key, places, catalogue);
  for (const std::string& path : found.damaged_lines)
    log_level_format1(log_level_warning, unistr(bundle::text_index_line_damaged),
                      unistr(path.c_str()));
  if (found.match != bundle::set_match::other) return true;
  const bool verify = op.letter == operation_verify;
  log_level_line(
      log_level_error,
      unistr((bundle::other_set_text(set, p.set_key, found, verify ? "verify" : "restore") +
              (verify ? ": nothing of it was verified\n" : ": nothing was restored from it\n"))
                 .c_str()));
  return false;
}

// A tape set another backup wrote over (one that began the tape anew) is gone: where the
// restore's set stood the tape holds another set, whose items are not restored in its place.
bool tape_holds_the_set_made_for(const operation& op) {
  const current_job& job = op.job;
  const std::string wanted =
      !job.params.set_key.empty() ? job.params.set_key
      : job.script.record_id_given ? job.script.set_record_id.str()
                                   : std::string();
  const std::string& held = op.device_job.read_set_id;
  if (!is_tape(job.params) || wanted.empty() || held.empty() ||
      dev::parse_backup_set_id(held.c_str()) == dev::parse_backup_set_id(wanted.c_str()))
    return true;
  log_level_line(log_level_error,
                 unistr(("The set " + wanted + " the restore job was made for is no longer on the tape " +
                         job.open_text.str() + ": the set " + held +
                         " was written where it stood, and nothing was restored from it\n")
                            .c_str()));
  return false;
}

// The catalogue key of the set a restore or verify reads: the one its script names, else the
// one in the set's header when the catalogue keeps that set's index; empty when neither.
std::string catalogue_key_of(const current_job& job) {
  if (!job.params.set_key.empty()) return job.params.set_key;
  if (job.open_text.str().rfind("disk://", 0) != 0) return {};
  const std::string held = bundle::identify_set(job.open_text.str(), "", {}, {}).held_key;
  return set_catalogued(job.data_folder, held) ? held : std::string();
}

// Whether the catalogue's list of the set's items under `key` was read from the set itself by
// an import: what the import could not read of it (or all of it, when it read none) is in no
// catalogue. Where the job table holds no row of the key, a header naming another key tells.
bool catalogue_read_from_set(const current_job& job, const std::string& key) {
  const catalog::recorded_set recorded = recorded_set_of(job.data_folder, key);
  if (recorded.kind != catalog::recorded_set::row::none)
    return recorded.kind == catalog::recorded_set::row::import;
  return job.open_text.str().rfind("disk://", 0) == 0 &&
         bundle::identify_set(job.open_text.str(), "", {}, {}).held_key != key;
}

// Whether the restore reached every item its selection chose that the catalogue lists; false
// where no catalogue lists the set.
bool reached_every_chosen(const current_job& job, reached_items& reached) {
  bool all = true;
  const bool listed = for_each_catalogued_item(
      job.data_folder, catalogue_key_of(job), [&](const std::string& path, bool) {
        if (selection_test(job.params, unistr(path.c_str()), false) == selection_selected &&
            !reached.holds(path))
          all = false;
      });
  return listed && all;
}

// Whether every item the restore chose is a file the catalogue lists as one: nothing is chosen
// but those files, whatever the catalogue lacks.
bool chose_listed_files_only(const current_job& job) {
  std::vector<std::u16string> files;
  for_each_catalogued_item(job.data_folder, catalogue_key_of(job),
                           [&](const std::string& path, bool folder) {
                             if (!folder) files.emplace_back(unistr(path.c_str()).view());
                           });
  return !job.params.inclusions.empty() &&
         std::all_of(job.params.inclusions.begin(), job.params.inclusions.end(),
                     [&](const std::string& chosen) {
                       const unistr wanted(chosen.c_str());
                       return std::any_of(files.begin(), files.end(), [&](const std::u16string& f) {
                         return equals_folded(f, wanted.view());
                       });
                     });
}

// A restore of chosen items held the set's reports of damage: where every chosen item came
// back and nothing else went wrong, the damage lay only in items it read past, which are no
// loss of its own, and is said without blame; otherwise each report is an error, as it would
// have been at once.
void settle_damage_reports(operation& op, bool selection_done, reached_items& reached) {
  bundle::bundle_stream* stream = op.session.stream();
  if (stream == nullptr) return;
  const std::vector<bundle::bundle_stream::held_report> held = stream->take_held_reports();
  if (held.empty()) return;
  // Through an import's catalogue, chosen items the import could not read are in no list: the
  // damage read past may have held them, unless the restore chose files alone, each listed.
  const bool passed_over = selection_done && !stop_requested() && !job_failed(op.job) &&
                           reached_every_chosen(op.job, reached) &&
                           (!catalogue_read_from_set(op.job, catalogue_key_of(op.job)) ||
                            chose_listed_files_only(op.job));
  for (const bundle::bundle_stream::held_report& r : held) {
    // An item read past is not named: it was not asked for.
    if (passed_over && r.format.str() == bundle::text_item_lost) continue;
    log_level_format2(passed_over ? log_level_info : log_level_error, r.format, r.first, r.second);
  }
}

// A restore or verify that lost something names, from the catalogue, each file and folder it
// was asked for and never reached: the set lost them where it is damaged, or before its end.
// Where no catalogue lists the set, what was lost there can only be said, not named.
void name_unreached(operation& op, reached_items& reached) {
  current_job& job = op.job;
  const job_params& p = job.params;
  const bool restore = op.letter == operation_restore;
  if (stop_requested() || p.dr_bck != 0 || p.direct_restore) return;
  const bool count_short =
      restore && p.nfiles > 0 && state().jobstat.files_finished < int64_t(p.nfiles);
  if (!count_short && !job_failed(job)) return;
  const bundle::bundle_stream* stream = op.session.stream();
  // A set the job's key does not open was refused whole, and said so; where its key check is
  // damaged past telling any key, no key opens it, and every item is named.
  const bool refused = stream != nullptr && stream->key_rejected();
  if (refused && !stream->key_check_damaged()) return;
  const bool cut_short = stream != nullptr && stream->cut_short();
  const char* const format =
      refused ? (restore ? "Not restored, as the set's key check is damaged: %s\n"
                         : "Not verified, as the set's key check is damaged: %s\n")
      : restore ? (cut_short ? "Not restored, as the set ends before it: %s\n"
                             : "Not restored, as the set is damaged where it is stored: %s\n")
                : (cut_short ? "Not verified, as the set ends before it: %s\n"
                             : "Not verified, as the set is damaged where it is stored: %s\n");
  const std::string key = catalogue_key_of(job);
  const bool listed = for_each_catalogued_item(
      job.data_folder, key, [&](const std::string& path, bool) {
        if (restore && selection_test(p, unistr(path.c_str()), false) != selection_selected) return;
        if (!reached.holds(path))
          log_level_format1(log_level_error, unistr(format), unistr(path.c_str()));
      });
  if (stream == nullptr || refused) return;
  const bool damaged = stream->damage_seen() != 0 || cut_short;
  if (!listed) {
    if (!damaged) return;
    log_level_line(log_level_error,
                   unistr("The items stored where the set is damaged cannot be named: no "
                          "catalogue of this set lists them\n"));
  } else if ((damaged || count_short || job.items.item_errors_seen) &&
             catalogue_read_from_set(job, key)) {
    // An imported set's catalogue was read from the set itself: what the import could not
    // read of it there is in no catalogue, and an item damaged where its name is stored is
    // lost under another name.
    log_level_line(log_level_error,
                   unistr("The items stored where the set is damaged cannot all be named: its "
                          "catalogue was read from the set, and lists none the import could not "
                          "read\n"));
  }
}

// A set counts as imported once read whole: not when the device could not read it on, nor
// when the job was stopped inside it.
void count_imported_set(operation& op) {
  if (close_set(op) && !stop_requested() && !refused_by_rights(op)) ++op.job.sets_imported;
  op.job.imported_set_key = op.session.source_key();
}

// What a tape import had counted when its current set began.
struct imported_totals {
  int64_t files = 0;
  int64_t bytes = 0;
};

// Each set of a tape goes into the catalogue under its own id, with its own file index.
void begin_imported_set(current_job& job) {
  unistr line;
  unistr::format(line, "\nBackup Set Number %d\n\n", job.params.set_counter);
  log_line(line);
  CloseTablesEngine();
  OpenTablesEngine(job.data_folder.str().c_str(), job.items.catalog_record_id.c_str(), false);
}

void record_imported_set(const operation& op, imported_totals& before) {
  current_job& job = op.job;
  const _QR_JOBSTATUS& status = state().jobstat;
  // A set the job's user may not import leaves no row.
  if (!refused_by_rights(op))
    record_backup_job(job, status.files_finished - before.files, status.bytes_finished - before.bytes);
  before = {status.files_finished, status.bytes_finished};
}

// At the end of a tape set: records it and opens the tape's next set. False when there is
// none (or it cannot be opened): the import has read the tape.
bool next_imported_set(operation& op, imported_totals& before) {
  current_job& job = op.job;
  count_imported_set(op);
  record_imported_set(op, before);
  if (stop_requested() || refused_by_rights(op)) return false;
  ++job.params.set_counter;
  if (open_set(op) != 0) return false;
  begin_imported_set(job);
  return true;
}

void run_reading(operation& op) {
  current_job& job = op.job;
  job_params& p = job.params;
  _QR_JOBSTATUS& status = state().jobstat;
  const char letter = op.letter;
  if (letter == operation_verify) {
    put_text(status.task, "Verify");
    status.curtask = 2;
  } else if (letter == operation_restore) {
    put_text(status.task, "Restore");
    status.mindisk = static_cast<int64_t>(p.free) * megabyte;
    status.curtask = 3;
    atomic_flag_of(status.scanComplete).store(1);
    status.bytes_selected = p.tot;
    status.files_selected = p.nfiles;
  } else {
    status.bytes_selected = 0;
    status.files_selected = 0;
    job.items.catalog_record_id = job.job_key;
    put_text(status.task, "Import Backup Set");
    status.mindisk = static_cast<int64_t>(p.free) * megabyte;
    status.curtask = 4;
  }
  set_option_bytes(p);
  imported_totals before;
  if (op.rights && !op.rights->admits_set_file(job.open_text)) {
    job.failed = true;
  } else if ((letter == operation_restore || letter == operation_verify) &&
             !holds_the_set_made_for(op)) {
    job.failed = true;
  } else if (open_set(op) != 0) {
    // A refused set was named with why.
    if (!refused_by_rights(op))
      log_level_format1(log_level_error, unistr("Backup set not found: %s\n"), job.open_text);
    job.failed = true;
  } else if (letter == operation_restore && !tape_holds_the_set_made_for(op)) {
    job.failed = true;
  } else {
    put_text(status.status, letter == operation_verify    ? "Verify running..."
                            : letter == operation_restore ? "Restore running..."
                                                          : "Importing data...");
    bundle::BUNDLE_TRANSPORT_S& t = *op.transport;
    // A verify compares files with the disk on workers while the set is read on.
    std::unique_ptr<verify_ahead> compares;
    if (letter == operation_verify) compares = std::make_unique<verify_ahead>(configured_workers());
    job.items.compares = compares.get();
    // A restore walks to each folder once, not once per file, and writes files on workers
    // while the set is read on.
    folder_cache folders;
    std::optional<restore_pool> finishing;
    if (letter == operation_restore) {
      job.items.restore_folders = &folders;
      // One worker: each file is written in turn, here.
      const unsigned workers = restore_ahead::threads_for(configured_workers());
      if (workers > 1) finishing.emplace(t, job.items, workers);
    }
    if (letter == operation_restore && restore_counts_chosen(p) && op.session.stream() != nullptr)
      op.session.stream()->hold_damage_reports();
    const bool tape_import = letter == operation_import && is_tape(p);
    if (tape_import) begin_imported_set(job);
    bool selection_done = false;
    counted_restore_end counted_end(p);
    reached_items reached;
    if (letter != operation_import) job.items.reached = &reached;
    for (int found = op.session.next_item(t); !stop_requested(); found = op.session.next_item(t)) {
      // A tape import goes on with the tape's next set at the end of each; past its last
      // set the reopen fails, and the import is done.
      if (found != 0 && !(tape_import && next_imported_set(op, before))) break;
      if (found != 0) continue;
      honour_pause();
      if (stop_requested()) break;
      // Damage of an item the restore did not choose is held, not logged: the item was not
      // read whole all the same.
      const bundle::bundle_stream* stream = op.session.stream();
      const int errors_before = log_error_count();
      const size_t held_before = stream != nullptr ? stream->held_report_count() : 0;
      dispatch_item(t);
      publish_item_counters();
      selection_done = letter == operation_restore && restore_selection_done(job, t);
      const bool whole = log_error_count() == errors_before &&
                         (stream == nullptr || stream->held_report_count() == held_before);
      if (counted_end.ends_after(t.path, selection_done, whole)) break;
      if (stop_requested()) break;
    }
    settle_verifies(&t, true);
    finishing.reset();
    publish_item_counters();
    job.items.reached = nullptr;
    if (letter == operation_restore) settle_damage_reports(op, selection_done, reached);
    if (refused_by_rights(op))
      job.failed = true;
    else if (letter != operation_import)
      name_unreached(op, reached);
    if (letter == operation_restore && !selection_done) report_unrestored(p);
    job.items.compares = nullptr;
    job.items.restore_folders = nullptr;
  }
  if (letter == operation_restore) record_restore(op);
  acl_apply_deferred();
  if (apply_folder_stamps() > 0) job.items.restore_warning_seen = true;
  if (letter != operation_import) {
    close_set(op);
  } else if (!is_tape(p)) {
    count_imported_set(op);
    if (!refused_by_rights(op)) record_backup_job(job, status.files_finished, status.bytes_finished);
  } else if (op.opened) {
    // The set the import was stopped in, or could not read on.
    count_imported_set(op);
    record_imported_set(op, before);
  }
}

}  // namespace

void publish_item_counters() {
  _QR_JOBSTATUS& status = state().jobstat;
  status.files_finished = live_counters.files_finished;
  status.bytes_finished = live_counters.bytes_finished;
  status.files_processed = live_counters.files_processed;
  status.bytes_processed = live_counters.bytes_processed;
  status.filesize = live_counters.filesize;
}

void forget_scheduled_set_name() { scheduled_set_named = false; }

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
