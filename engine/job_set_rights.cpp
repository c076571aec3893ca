/*
 * Decides whether the user a job runs for may read a set or write over a medium. The constructor
 * works out once who is asking, what the reads are for and how a refusal names the device; arm()
 * then hands the stream and the device callbacks that look up the recorded owners of the sets
 * concerned. Those callbacks and admits_set_file() end in allowed(), which logs a refusal and
 * latches it for refused().
 */
#include "engine/job_set_rights.h"

#include <cstdio>

#include "devices/set_file_namer.h"
#include "engine/bundle/set_identity.h"
#include "engine/medium_sets.h"
#include "engine/operation_executor.h"
#include "foundation/job_log.h"
#include "platform/fs/drive_map.h"
#include "platform/security/identity_table.h"
#include "platform/security/thread_identity.h"

namespace qr::engine {
namespace {

bool begins_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The drive letter of a "disk://X:..." set on a CD/DVD drive, else 0.
char disc_letter_of(const std::string& open_text) {
  if (!begins_with(open_text, "disk://") || open_text.size() < 9 || open_text[8] != ':') return 0;
  fs::drive_entry drive;
  const char letter = open_text[7];
  return fs::find_drive(char16_t(letter), drive) && drive.kind == fs::kind_cdrom ? letter : 0;
}

std::string tape_text(uint32_t volume) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", volume);
  return text;
}

}  // namespace

job_set_rights::job_set_rights(const current_job& job, char letter) : data_folder_(job.data_folder) {
  const uint32_t handle = job.identity_handle.load();
  sec::identity who;
  if (handle != 0 && sec::find_identity(handle, who) == sec::result::ok) caller_ = who;
  read_use_ = letter == operation_verify   ? set_use::verify
              : letter == operation_import ? set_use::import_set
                                           : set_use::restore;
  const std::string open = job.open_text.str();
  const std::string machine = job.machine_text.str();
  const job_params& p = job.params;
  // The order matters: a set behind a device server is never taken for a local disc, so disc_read_
  // stays false and admits_set_file() does not look for its file here.
  if (!machine.empty() || begins_with(open, "remote://")) {
    where_ = "the device server " + (machine.empty() ? open : machine);
    shared_read_ = true;
  } else if (begins_with(open, "tape://") || p.device_type.compare(unistr("Tape"), true) == 0) {
    where_ = "the tape in " + (p.device_name.empty() ? open : p.device_name.str());
    shared_read_ = true;
  } else if (p.disc_read != 0 || disc_letter_of(open) != 0) {
    where_ = "the disc " + (begins_with(open, "disk://") ? open.substr(7) : open);
    shared_read_ = disc_read_ = true;
  }
  // A backup has no set to read, so only the overwrite checks of arm() remain for it.
  shared_read_ = shared_read_ && letter != operation_backup;
}

bool job_set_rights::allowed(set_use use, const std::vector<owned_set>& sets,
                             const std::string& where) {
  // Needs a caller: arm() and checks_reads() see to it that no check gets here without one.
  const std::string why = refusal_for(*caller_, use, sets, where);
  if (why.empty()) return true;
  refused_ = true;
  log_level_format1(log_level_error, unistr("%s\n"), unistr(why.c_str()));
  return false;
}

bool job_set_rights::admits(const std::optional<std::string>& key) {
  const owned_set set = key ? recorded_set(*key) : owned_set{};
  {
    const sec::service_scope as_service;
    note_set_found(set);
  }
  return allowed(read_use_, {set}, where_);
}

bool job_set_rights::admits_set_file(const unistr& open_text) {
  if (!checks_reads() || !disc_read_) return true;
  // The set's first file, as the device names it.
  dev::set_file_namer first;
  first.set_base(open_text);
  std::string held;
  {
    const sec::service_scope as_service;
    held = bundle::identify_set(first.name().str(), "", {}, {}).held_key;
  }
  return held.empty() || admits(held);
}

void job_set_rights::arm(bundle::stream_job& stream, dev::device_job& device) {
  if (!caller_) return;
  if (checks_reads()) {
    // The callbacks hold this object's address, so it must outlive every call the stream or device
    // makes to them.
    stream.admits_set = [this](const std::optional<std::string>& key) { return admits(key); };
    device.admits_tape_set = [this](const std::string& set_id) {
      // An empty id means no key, not a key that is empty, so no record is looked up for it.
      return admits(set_id.empty() ? std::nullopt : std::optional<std::string>(set_id));
    };
  }
  device.may_write_over_tape = [this](uint32_t volume, bool blank) {
    return allowed(set_use::overwrite_medium,
                   owned_sets(tape_contents(data_folder_, volume, blank)),
                   volume != 0 ? "the tape " + tape_text(volume) : "the tape in the drive");
  };
  device.may_write_over_disc = [this](char letter, bool blank) {
    return allowed(set_use::overwrite_medium, owned_sets(disc_contents(data_folder_, letter, blank)),
                   std::string("the disc in ") + letter + ":");
  };
}

}  // namespace qr::engine
