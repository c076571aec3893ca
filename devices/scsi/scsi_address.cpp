/*
 * Prints an address word's parts in decimal: 00010203h gives "[01.02.03]".
 */
#include "devices/scsi/scsi_address.h"

#include <cstdio>

namespace qr {

std::string address_text(scsi_address a) {
  char text[16];
  std::snprintf(text, sizeof text, "[%02d.%02d.%02d]", adapter_of(a), target_of(a), lun_of(a));
  return text;
}

}  // namespace qr
