#pragma once
// Whether a caller of CdEraseDisc or CdEraseDiscFull may erase the disc in the drive the
// service's disc object works on, as the method's row of the table rules the sets the disc
// holds (service/bus_rights.h): every set on it the caller's own, or the disc blank; operators
// and administrators any disc.

#include <string>

#include "disc/zovev.h"
#include "platform/security/identity.h"
#include "service/bus_rights.h"

namespace qr::host {

// Why the caller may not erase the disc ("" when it may). Reads the disc's newest session
// anew first, so the sets judged are those of the disc in the drive now.
std::string disc_erase_refusal(const bus_right& right, const sec::identity& caller,
                               disc::ZOvEv& cd);

}  // namespace qr::host
