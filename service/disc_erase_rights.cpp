#include "service/disc_erase_rights.h"

#include "engine/medium_sets.h"
#include "engine/set_rights.h"
#include "platform/fs/special_folders.h"
#include "service/engine_startup.h"

namespace qr::host {

std::string disc_erase_refusal(const sec::identity& caller, disc::ZOvEv& cd) {
  using engine::set_use;
  if (engine::may_use_anyones(engine::roles_of(caller), set_use::erase_medium)) return {};
  char letter[2] = {};
  cd.GetDriveLetter(-1, letter);
  // No drive opened, or a write or an erase running: the erase itself fails.
  if (letter[0] == 0 || cd.Busy()) return {};
  // The drive letter's folder may still show a disc taken out since: it is laid out anew.
  cd.RefreshMedia();
  const unistr data_folder((fs::program_folder_host() + "/" + database_folder).c_str());
  const engine::medium_contents contents =
      engine::disc_contents(data_folder, letter[0], cd.IsDiscEmpty());
  return engine::refusal_for(caller, set_use::erase_medium, engine::owned_sets(contents),
                             std::string("the disc in ") + letter[0] + ":");
}

}  // namespace qr::host
