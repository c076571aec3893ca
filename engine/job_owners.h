#pragma once
// Whose job made each set of the catalogue and each job log. A member may change only their
// own sets and logs (the service checks every such request), so the service must know whose
// they are, and learn it from nothing a member may write: JobsTable.dbf has no column for it
// and is no place for it. The record lives in the machine-wide registry (root's own folder,
// as the schedule registrations do), one key per job key and one per log name, written as
// root once the job has ended, for the user the job ran as.
//
// A job key comes back (a schedule's runs share theirs): every job records its key and log as
// it starts (before anyone can ask about them), so the newest job with a key names its owner;
// the keys of rows recorded under another key (a tape's own) follow when the job has ended.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qr::engine {

struct current_job;

// Records that the sets of `keys` (job keys) and the log `log_name` (a job log's file name;
// empty for none) are user `uid`'s. False when the registry refused a record (the others are
// still written).
bool record_owner(const std::vector<std::string>& keys, std::string_view log_name, uint32_t uid);
// The starting job's key and log, for the user it runs as (its identity handle's; the
// process's own user for none).
bool record_starting_job_owner(const current_job& job);
// The ended job's: the keys of the catalogue rows it wrote (a set already recorded as another's
// stays so). Forgets the keys, so that the next job starts with none.
bool record_job_owner(current_job& job, uint32_t uid);

// The recorded owner of a set or of a log; nothing when none is recorded.
std::optional<uint32_t> set_owner(std::string_view key);
std::optional<uint32_t> log_owner(std::string_view log_name);

// Records that a shared medium holds the set `key` (a set id as the medium gives it) and no
// record names its user: it stays nobody's (set_owner() finds none, and an operator's import
// still makes it the importer's), but the key is known to be in use, so that no job is given
// it afterwards and becomes the set's recorded user by its start. False when the registry
// refused the record.
bool record_unclaimed_set(std::string_view key);
// Whether record_unclaimed_set() recorded `key` (as spelled there).
bool unclaimed_set_found(std::string_view key);

// Drops the record of a removed set or log.
void forget_set_owner(std::string_view key);
void forget_log_owner(std::string_view log_name);

}  // namespace qr::engine
