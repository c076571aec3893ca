#pragma once
// Byte helpers every SCSI object uses: CDB fields, hexadecimal dumps and INQUIRY texts.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/scsi/byte_fields.h"

namespace qr {

using scsi::get_be;
using scsi::get_ube;
using scsi::put_be;

// Each byte as two upper-case hexadecimal digits, separated by blanks ("0A 1B 2C"); empty
// for n = 0.
std::string hex_text(const uint8_t* bytes, size_t n);

// n characters of an INQUIRY field with leading blanks skipped and trailing blanks and NULs
// cut.
std::string trimmed_text(const uint8_t* bytes, size_t n);

}  // namespace qr
