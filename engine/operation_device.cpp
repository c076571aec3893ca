#include "engine/operation_steps.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>

#include "devices/remote/device_server_finder.h"
#include "engine/disc_job_settings.h"
#include "engine/engine_bundles.h"
#include "engine/file_selection.h"
#include "engine/message_procedures.h"
#include "engine/scan/message_filter.h"
#include "engine/scheduled_set.h"
#include "engine/stage_folder.h"
#include "foundation/job_log.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/special_folders.h"

namespace qr::engine::operation_steps {

namespace {

// The set name a scheduled backup got with its date, for the verify that follows it.
unistr& scheduled_set_name() {
  static unistr* const name = new unistr;
  return *name;
}
bool scheduled_set_named = false;

bool is_scheduled(const current_job& job) { return job.activity.compare(unistr("schedule"), true) == 0; }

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

// Whether the device URL names a set file ("disk://") on a drive that is not removable.
bool set_file_on_fixed_drive(const unistr& device_url) {
  const std::u16string_view url = device_url.view();
  constexpr std::u16string_view disk = u"disk://";
  if (url.size() < disk.size() + 2 || url.substr(0, disk.size()) != disk) return false;
  fs::drive_entry drive;
  return url[disk.size() + 1] != u':' || !fs::find_drive(url[disk.size()], drive) ||
         !drive.is_removable();
}

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace qr::engine::operation_steps

namespace qr::engine {

void forget_scheduled_set_name() { operation_steps::scheduled_set_named = false; }

}  // namespace qr::engine
