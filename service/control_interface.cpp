/*
 * Classifies methods by two fixed lists of names, one tested for membership, the other handed out
 * whole; CdInsertIsoItem stands in both.
 */
#include "service/control_interface.h"

#include <set>

namespace qr::host {

bool changes_a_drive(const std::string& member) {
  static const std::set<std::string> changing{
      "CdOpenDrive",     "CdEraseDisc",     "CdEraseDiscFull", "CdInsertIsoItem", "CdWriteCD",
      "CdClearIsoImage", "CdRemoveIsoItem", "CdEject",         "CdLoad"};
  // The match is exact, case included: an unlisted name gives false, so a new drive-changing
  // method must be added above.
  return changing.count(member) != 0;
}

std::vector<std::string> named_file_readers() {
  return {"IsDrCompatible", "IsKeyCorrect", "CdInsertIsoItem", "SchUpdate", "SchGetSettings"};
}

}  // namespace qr::host
