#pragma once
// Which class a prepared drive's lasting object has: the built-in table by vendor and model
// first, then the drive's capabilities.

#include <memory>

#include "disc/burner_select_table.h"
#include "disc/cd_drive.h"

namespace qr::disc {

// The row of BurnerSelectTable whose vendor equals the drive's and whose model, the longest
// such, lies inside the drive's product (the earlier row on equal length); null for none.
const BurnerSelectRow* FindBurnerRow(const std::string& vendor, const std::string& product);

// The drive object for the list: a copy of `prepared` as CCDWriterMMC, CDVDWriter or plain
// CCDDrive; null when none could be made.
std::unique_ptr<CCDDrive> SelectWriter(const CCDDrive& prepared);

}  // namespace qr::disc
