#include "service/disc_erase_rights.h"

#include "engine/medium_sets.h"
#include "platform/fs/special_folders.h"
#include "service/engine_startup.h"

namespace qr::host {

std::string disc_erase_refusal(const bus_right& right, const sec::identity& caller,
                               disc::ZOvEv& cd) {
  const caller_roles roles = roles_of(caller);
  if (may_touch_anyones(right, roles)) return {};
  char letter[2] = {};
  cd.GetDriveLetter(-1, letter);
  // No drive opened, or a write or an erase running: the erase itself fails.
  if (letter[0] == 0 || cd.Busy()) return {};
  // The drive letter's folder may still show a disc taken out since: it is laid out anew.
  cd.RefreshMedia();
  const unistr data_folder((fs::program_folder_host() + "/" + database_folder).c_str());
  const engine::medium_contents contents =
      engine::disc_contents(data_folder, letter[0], cd.IsDiscEmpty());
  return set_refusal(right, roles, engine::owned_sets(contents),
                     std::string("the disc in ") + letter[0] + ":");
}

}  // namespace qr::host
