#pragma once
// Whether a caller of CdEraseDisc or CdEraseDiscFull may erase the disc in the drive the
// service's disc object works on: every set on it the caller's own, or the disc blank, as
// engine/set_rights.h rules; operators and administrators any disc.

#include <string>

#include "disc/zovev.h"
#include "platform/security/identity.h"

namespace qr::host {

// Why the caller may not erase the disc ("" when it may). Reads the disc's newest session
// anew first, so the sets judged are those of the disc in the drive now.
std::string disc_erase_refusal(const sec::identity& caller, disc::ZOvEv& cd);

}  // namespace qr::host
