/*
 * Turns a numeric error code into fixed English text by using the code as an index into a static
 * table.
 */
#include "plugins/legacy/legacy_errors.h"

namespace qr::legacyset {

const char* legacy_error_text(int code) {
  // A text's position is its code, so the order must match legacy_error: index 15 is "Not next
  // volume" and 28 is "Read". Inserting a text in the middle would shift those after it.
  static const char* const texts[] = {
      "Informational",
      "Unknown data format on tape",
      "Vendor not supported",
      "Set out of range",
      "Unknown compression used",
      "Namespace not supported",
      "Not enough free memory",
      "Tape error",
      "QIC Directory file error",
      "Locate",
      "Rewind",
      "Read position",
      "Write",
      "Not enough free memory for Compression",
      "Tape removed",
      "Not next volume",
      "Invalid password",
      "Compiled error",
      "Cannot continue",
      "Need to upgrade Dodozer DLL",
      "Tape drive in use by another program",
      "Tape master directory is full",
      "No copy of directory (on disk) found",
      "No more logical volume space",
      "No media in drive",
      "Encryption/decryption key incorrect",
      "Write protect error",
      "Invalid Logical-volume file name",
      "Read",
  };
  // Code 29 is the first past the end and gives "".
  if (code < 0 || code >= static_cast<int>(sizeof texts / sizeof texts[0])) return "";
  return texts[code];
}

}  // namespace qr::legacyset
