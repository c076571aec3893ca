#pragma once
// Raw commands to an emulated writer through the transport, for the writing commands the
// drive object itself does not send.

#include <vector>

#include "disc/tests/emulated_drive_fixture.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/mmc_opcodes.h"

namespace qr::disc::testing {

class DriveCommands : public EmulatedDrives {
 protected:
  // Sends a CDB to drive_; the error code of a failure goes to last_code_.
  bool exec(std::vector<uint8_t> cdb, std::vector<uint8_t>* data = nullptr, bool out = false) {
    DriveAddress address = drive_->Address();
    uint8_t sense[transport_sense_size] = {};
    const bool ok = transport_.Execute(cdb.data(), address, uint8_t(cdb.size()),
                                       data ? data->data() : nullptr, data ? data->size() : 0,
                                       out, sense, 30);
    DriveErrorRecord record;
    if (!ok) record.Decode(sense);
    last_code_ = ok ? drive_no_error : record.code;
    return ok;
  }
  bool write(uint32_t address, uint16_t blocks, uint8_t fill = 0x5A) {
    std::vector<uint8_t> data(size_t(blocks) * 2048, fill);
    std::vector<uint8_t> cdb(10, 0);
    cdb[0] = scsi::mmc_write10;
    scsi::put_be(&cdb[2], 4, address);
    scsi::put_be(&cdb[7], 2, blocks);
    return exec(cdb, &data, true);
  }
  bool close(uint8_t function, uint16_t number, bool immediate = false) {
    std::vector<uint8_t> cdb(10, 0);
    cdb[0] = scsi::mmc_close_track_session;
    cdb[1] = immediate ? 1 : 0;
    cdb[2] = function;
    scsi::put_be(&cdb[4], 2, number);
    return exec(cdb);
  }
  bool reserve(uint32_t blocks) {
    std::vector<uint8_t> cdb(10, 0);
    cdb[0] = scsi::mmc_reserve_track;
    scsi::put_be(&cdb[5], 4, blocks);
    return exec(cdb);
  }
  bool blank(bool quick, bool immediate = false) {
    std::vector<uint8_t> cdb(12, 0);
    cdb[0] = scsi::mmc_blank;
    cdb[1] = uint8_t((quick ? 1 : 0) | (immediate ? 0x10 : 0));
    return exec(cdb);
  }
  bool format(uint8_t type, uint32_t blocks = 0, uint8_t parameter = 0) {
    std::vector<uint8_t> list(12, 0);
    list[1] = 0x82;
    list[3] = 8;
    scsi::put_be(&list[4], 4, blocks);
    list[8] = uint8_t(type << 2);
    list[11] = parameter;
    std::vector<uint8_t> cdb = {scsi::mmc_format_unit, 0x11, 0, 0, 0, 0};
    return exec(cdb, &list, true);
  }
  // Sets the write parameters page's multi-session field (0: finalise on close), test bit and
  // write type (1 track-at-once for CDs; DVDs take 0, incremental, or 2).
  bool write_mode(uint8_t multisession, bool test = false, uint8_t type = 1) {
    uint8_t page[write_page_buffer] = {};
    size_t length = 0;
    if (!drive_->GetWriteModePage(page, length, 0)) return false;
    page[3] = uint8_t((page[3] & 0x3F) | multisession << 6);
    page[2] = uint8_t((page[2] & 0xE0) | (test ? 0x10 : 0) | type);
    return drive_->SetWriteModePage(page, length);
  }

  std::unique_ptr<CCDDrive> drive_;
  int32_t last_code_ = drive_no_error;
};

}  // namespace qr::disc::testing
