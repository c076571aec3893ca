#pragma once
// Which sets on shared media (tapes, changers, discs) the user may take back. The service opens
// those media for everyone, so a member restores only her own sets from them; whose each set
// is only the service knows (its record lies where only root reads), so it is asked about the
// sets a view lists (SetsToTakeBack) and answers for the caller alone: her own, or any for an
// operator or an administrator. Disk sets are not asked about: their files' own modes decide
// who reads them. No window: the restore view and the Media View dialog use it.

#include <set>
#include <string>
#include <vector>

#include "catalog/catalog_records.h"
#include "control/control_client.h"

namespace qr::desktop {

// The set's row lies on a tape or a disc (MED_TYPE 2, 3, 4, 6 or 7).
bool on_shared_medium(const Backup& set);

class takeable_sets {
 public:
  // The sets of `keys`; with `all`, every set.
  explicit takeable_sets(std::set<std::string> keys = {}, bool all = false)
      : keys_(std::move(keys)), all_(all) {}

  // Asks `service` about the sets of `sets` that lie on shared media. Where it gives no answer
  // (not reached, or refusing), none of those is offered on the installed system, whose jobs
  // could not take them back; elsewhere (a development folder, whose sets are its own user's)
  // every one is.
  static takeable_sets ask(control::client& service, const std::vector<Backup>& sets);

  // Whether a view offers the set: a disk set, or one the service named.
  bool offers(const Backup& set) const;

 private:
  std::set<std::string> keys_;
  bool all_ = false;
};

}  // namespace qr::desktop
