#pragma once
// The binary image of a user drive table (".btb"), written beside the XML file on every save:
// one block holding the drive, changer and mode records in their fixed layouts, their texts,
// and pointers a reader relocates by the base value in the header. Nothing of the system reads
// it back; it is kept for tools that take a table without parsing XML.
//
// All numbers are 32-bit little-endian; a pointer holds base + the byte offset of its target,
// 0 meaning none. This writer states base 0, so every pointer is a plain file offset.
//   header (32):   base, first drive, drive count, first changer, changer count,
//                  first mode, mode count, string area
//   drive (120):   name, status, vendor[10], model[18], revision[6], remote id[20], pad[2],
//                  SCSI level, block type, min, max, best block, block size, options,
//                  changer name, changer unit, first mode, current mode, SCSI address,
//                  local address, link (0)
//   changer (344): name, status, options, vendor[10], model[18], revision[6], remote id[20],
//                  pad[2], SCSI level, SCSI address, local address, element map[256],
//                  logic type, link (0)
//   mode (20):     flags, name, bytes, byte count, next mode of the same drive
//   string area:   per drive its name, changer name (when set), then per mode its name and
//                  bytes (no terminator after the bytes); then each changer's name
//   padding (100): zeros
// Texts are NUL-terminated; a fixed text field keeps at most its size less one byte.

#include <cstdint>
#include <string>
#include <vector>

#include "devices/scsi/drive_table.h"

namespace qr {

inline constexpr size_t btb_header_size = 32, btb_drive_size = 120, btb_changer_size = 344,
                        btb_mode_size = 20, btb_padding = 100;

// The image of the table.
std::vector<uint8_t> binary_table_image(const drive_table& table);

// Writes the image beside the table's file: the extension of the file name's last step
// replaced by ".btb", through a temporary file. 1 written whole, 0 otherwise (no name, or the
// file could not be written; no partial file remains).
int write_binary_table(const drive_table& table);

}  // namespace qr
