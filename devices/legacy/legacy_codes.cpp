/*
 * Turns the detector's format code into tape stream status bits; tar and cpio get two.
 */
#include "devices/legacy/legacy_codes.h"

namespace qr::legacy {

uint32_t format_status(int32_t code) {
  switch (code) {
    case format_tar:
    case format_tar_swapped:
    case format_cpio_binary:
    case format_cpio_ascii:
      return status_archive | status_foreign;
    case format_ansi_ebcdic:
      return status_ansi_ebcdic;
    case format_ansi_ascii:
      return status_ansi_ascii;
    case format_legacy_tagged:
      return status_foreign;
    case format_current:
      return status_current_set;
    // The counting pattern and an unknown tape set no bit.
    default:
      return 0;
  }
}

}  // namespace qr::legacy
