#pragma once
// Who may do what with the sets of the catalogue and the media that hold them, decided in one
// place: a table of uses, each naming the roles that may use anyone's set, and the one rule for
// everybody else, that every set the use touches is the caller's own. Whose a set is comes from
// the service's own record of the user whose job wrote it (job_owners.h), never from anything
// on a medium or in a file a member may write; a set no record names is nobody's a member may
// claim, so only the roles the table names may use it.
//
// Used where the service reads a set from a shared device for a user's job (a tape, a changer,
// a disc, a remote device server: the service opens those with its own rights, so nothing
// else stands between a member and another user's set), where it erases or writes over such a
// medium, and where it changes a set's catalogue rows. Disk sets are not judged here: their
// files' own modes decide who reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/security/identity.h"

namespace qr::engine {

enum class set_use {
  restore,           // read a set's items back from a shared device
  verify,            // read a set's items from a shared device to compare them
  import_set,        // read a set from a shared device into the catalogue
  erase_medium,      // erase a disc, whatever it holds
  overwrite_medium,  // write a tape or disc anew from its start, replacing what it holds
  change_rows,       // change or delete a set's catalogue rows (and the media rows with them)
};

// What the caller holds besides its own sets.
struct caller_roles {
  uint32_t uid = 0;
  bool operator_role = false;  // quorkeeper-operators: the backup and restore privileges
  bool administrator = false;  // quorkeeper-admins: anyone's jobs, schedules and sets
  bool user = false;           // quorkeeper: a user of the system at all
};
caller_roles roles_of(const sec::identity& caller);

// A set as the service's record knows it.
struct owned_set {
  std::string key;                 // empty for what the medium holds that is no set of ours
  std::optional<uint32_t> owner;   // nullopt: no record names its user
};

enum class set_refusal {
  none,      // allowed
  anothers,  // a set the record gives to another user
  unknown,   // a set no record names, or what the medium holds beside the sets
};

struct set_verdict {
  set_refusal refusal = set_refusal::none;
  std::string key;  // the set refused (empty: something on the medium that is no set)
  bool allowed() const { return refusal == set_refusal::none; }
};

// Whether the caller's roles let it put anyone's sets to `use`, whatever they are.
bool may_use_anyones(const caller_roles& caller, set_use use);
// Who besides a set's own user may put it to `use`, as a refusal names them ("an operator or
// an administrator").
std::string others_who_may(set_use use);

// The rule itself, with nothing looked up: whether `caller` may put every set of `sets` to
// `use`. An empty `sets` (a blank medium) is anyone's to use. The first set refused is named.
set_verdict judge(const caller_roles& caller, set_use use, const std::vector<owned_set>& sets);

// The service's record of the set `key` (a catalogue key, or a set id a medium gives in
// hexadecimal with or without its leading zeros).
owned_set recorded_set(std::string_view key);
std::vector<owned_set> recorded_sets(const std::vector<std::string>& keys);

// A shared device was found to hold the set `key` (as the medium gives it): one no record names
// a user for is noted as found (job_owners.h), so that no job is given its key afterwards.
void note_set_found(const owned_set& set);
// Whether a job of user `uid` may be given the key `key` (in any of its spellings): not when
// the record gives it to another user, nor when a shared medium was found to hold a set of it
// that no record names a user for; the job's start records its key as its user's, which
// would make such a set hers to read.
bool key_open_to(std::string_view key, uint32_t uid);

// What a refusal says, naming the set and `where` it lies ("the tape", "the disc in F:", ...),
// and that nothing was done to it; a whole sentence without its full stop.
std::string refusal_text(set_use use, const set_verdict& verdict, std::string_view where);

// judge() of the recorded sets, as refusal_text() says it: "" when allowed.
std::string refusal_for(const sec::identity& caller, set_use use,
                        const std::vector<owned_set>& sets, std::string_view where);

}  // namespace qr::engine
