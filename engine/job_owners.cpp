/*
 * Keeps in the machine's registry hive which user owns each backup set and each job log, one
 * subkey per set key or log name with the uid as a DWORD. A starting job records its own key and
 * log; record_job_owner later claims the other keys gathered in recorded_keys. Names are checked
 * before they become part of a key path.
 */
#include "engine/job_owners.h"

#include <unistd.h>

#include <algorithm>

#include "engine/current_job.h"
#include "engine/set_rights.h"
#include "foundation/job_key.h"
#include "foundation/job_log_names.h"
#include "platform/fs/name_mapping.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/reg_value.h"
#include "platform/security/identity_table.h"

namespace qr::engine {
namespace {

constexpr char16_t sets_key[] = u"SOFTWARE\\Quorlith\\Quorkeeper\\SetOwners";
constexpr char16_t logs_key[] = u"SOFTWARE\\Quorlith\\Quorkeeper\\LogOwners";
constexpr char16_t user_value[] = u"User";
constexpr char16_t unclaimed_value[] = u"FoundWithNoUser";

std::u16string key_path(const char16_t* folder, std::string_view name) {
  return std::u16string(folder) + u"\\" + fs::from_utf8(std::string(name));
}

// Names that can be a key's: a set's record id, a log's file name (never a path).
bool usable(const char16_t* folder, std::string_view name) {
  // Compares the pointer, not the text, so callers must pass the sets_key array itself; any other
  // folder has its names checked as log names.
  return folder == sets_key ? is_job_key(name, job_key_form::record) : is_job_log_name(name);
}

bool record(const char16_t* folder, std::string_view name, uint32_t uid) {
  if (!usable(folder, name)) return false;
  reg::key k;
  return reg::key::create(reg::hive::local_machine, key_path(folder, name), k) == reg::ok &&
         k.set_value(user_value, reg::value::dword(uid)) == reg::ok;
}

// Gives nullopt for a refused name, a missing record or a failed read; uid 0 is a valid owner, so
// it cannot stand for "none".
std::optional<uint32_t> find(const char16_t* folder, std::string_view name) {
  if (!usable(folder, name)) return std::nullopt;
  reg::key k;
  uint32_t uid = 0;
  if (reg::key::open(reg::hive::local_machine, key_path(folder, name), k) != reg::ok ||
      k.query_dword(user_value, uid) != reg::ok)
    return std::nullopt;
  return uid;
}

// Deletes the whole subkey from its parent folder, so a set's unclaimed mark goes along with its
// user.
void forget(const char16_t* folder, std::string_view name) {
  if (!usable(folder, name)) return;
  reg::key k;
  if (reg::key::open(reg::hive::local_machine, folder, k) == reg::ok)
    k.delete_subkey(fs::from_utf8(std::string(name)));
}

}  // namespace

bool record_owner(const std::vector<std::string>& keys, std::string_view log_name, uint32_t uid) {
  bool all = true;
  // The &= does not short-circuit: after one key fails the rest are still recorded, and the result
  // is false.
  for (const std::string& key : keys) all &= record(sets_key, key, uid);
  if (!log_name.empty()) all &= record(logs_key, log_name, uid);
  return all;
}

bool record_starting_job_owner(const current_job& job) {
  uint32_t uid = uint32_t(::geteuid());
  // Handle 0 leaves the engine's effective uid as owner. A handle that finds no identity fails
  // instead of recording the job under that uid.
  if (const uint32_t handle = job.identity_handle.load(); handle != 0) {
    sec::identity who;
    if (sec::find_identity(handle, who) != sec::result::ok) return false;
    uid = who.uid;
  }
  return record_owner({job.job_key}, job.start_time_text + ".txt", uid);
}

bool record_job_owner(current_job& job, uint32_t uid) {
  std::vector<std::string> keys;
  // The swap empties the job's list, so a second call finds nothing to record. With the job's own
  // key, A (already owned) and B (no owner) in the list, only B is written.
  keys.swap(job.recorded_keys);
  // The job's own key was recorded as it started.
  std::erase(keys, job.job_key);
  // The other keys are the ids an import found on a tape, which are the keys of the backups
  // that wrote those sets: a set keeps the user recorded for it, and only one no record names
  // becomes the importer's.
  std::erase_if(keys, [](const std::string& key) { return recorded_set(key).owner.has_value(); });
  // The log name is empty because the log's owner was recorded at the start; no keys left counts
  // as success.
  return keys.empty() || record_owner(keys, {}, uid);
}

// The mark is a separate value in the set's subkey, so set_owner still finds no user until one is
// recorded.
bool record_unclaimed_set(std::string_view key) {
  if (!usable(sets_key, key)) return false;
  reg::key k;
  return reg::key::create(reg::hive::local_machine, key_path(sets_key, key), k) == reg::ok &&
         k.set_value(unclaimed_value, reg::value::dword(1)) == reg::ok;
}

bool unclaimed_set_found(std::string_view key) {
  if (!usable(sets_key, key)) return false;
  reg::key k;
  uint32_t found = 0;
  // A missing key, a missing value and a stored 0 all read as not marked.
  return reg::key::open(reg::hive::local_machine, key_path(sets_key, key), k) == reg::ok &&
         k.query_dword(unclaimed_value, found) == reg::ok && found != 0;
}

std::optional<uint32_t> set_owner(std::string_view key) { return find(sets_key, key); }
std::optional<uint32_t> log_owner(std::string_view log_name) { return find(logs_key, log_name); }
void forget_set_owner(std::string_view key) { forget(sets_key, key); }
void forget_log_owner(std::string_view log_name) { forget(logs_key, log_name); }

}  // namespace qr::engine
