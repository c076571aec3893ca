#pragma once
// The tape drive object: a SCSI device bound to one drive-table entry, one SCSI command (or
// a short sequence) per operation, results in the small codes below.
//
// The data commands (write_blocks, read_blocks, write_filemarks) hold the device mutex for
// their whole run, so the buffered I/O thread and the stream's thread never interleave
// request blocks; the other operations take no lock and are used by one thread at a time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "devices/scsi/drive_entry.h"
#include "devices/scsi/scsi_bus.h"
#include "devices/scsi/scsi_changer.h"
#include "devices/scsi/tape_tables.h"

namespace qr {

// Operation results.
enum tape_result : int {
  tape_done = 0,
  tape_not_possible = 1,   // no entry or configuration, configuration failed, bad argument
  tape_failed = 2,         // the command failed
  tape_end_of_medium = 3,  // write and space: early warning; read: a filemark was read
  tape_blank = 4,          // blank check: end of recorded data
  tape_filemark = 5,       // space blocks: a filemark was crossed
};

class scsi_tape : public scsi_bus {
 public:
  scsi_tape();
  ~scsi_tape() override;

  // Makes `entry` current (the caller keeps it alive), takes its address and marks its
  // configuration to be sent before the next data command.
  void select(tape_drive_entry* entry);
  tape_drive_entry* selected() const { return entry_; }
  // The changer object serving the selected entry's changer (owned by the caller).
  void set_changer(scsi_changer* changer) { changer_ = changer; }

  // Rebuilds the drive tables from the devices on the buses; 1 when a drive is offered.
  int load_tables() { return tables_.load(*this); }
  tape_tables& tables() { return tables_; }
  // The changer of the selected entry, attached from the matched table (owned by this
  // object); null when the entry names none or it cannot be attached.
  scsi_changer* changer();
  // The storage slot (from 0) the medium in the drive came from, or -1.
  int source_slot();

  // READ(6) repeated while it reports a filemark, at most 10 tries.
  int read_retry(uint8_t* buffer, uint32_t length, uint32_t* read);
  // Finds the block size of the loaded medium (reads up to `limit` bytes a block) and makes
  // it the entry's: 0 done, 1 failure.
  int detect_block_size(uint32_t limit);

  // True when the drive has the entry's current configuration (sent now when pending).
  bool apply_config();

  int write_blocks(const uint8_t* data, uint32_t length, uint32_t* written);
  int read_blocks(uint8_t* buffer, uint32_t length, uint32_t* read);
  int write_filemarks(uint32_t count);
  int rewind(bool immediate);
  int load(bool immediate);
  int unload(bool immediate);
  int locate(uint32_t block);
  virtual int space_blocks(int32_t count, int32_t* spaced);
  virtual int space_filemarks(int32_t count, int32_t* spaced);
  int space_filemark_run(int32_t n);
  int space_to_end_of_data();
  int retension();
  int format();
  int erase_long(bool flag);
  int erase_short(bool flag);
  int log_page(uint8_t page, uint8_t* buffer, uint32_t length, uint32_t* transferred);
  int read_position(uint8_t* buffer, uint32_t length, uint32_t* out_length);
  int set_density(bool high);
  int load_slot(uint8_t byte1, uint8_t slot);
  int changer_unload(int slot, bool invert);
  int changer_load(int slot, bool invert);
  int space_filemark_run_by_steps(int32_t n);
  int space_to_end_of_data_by_steps();
  // 0, or -1 when the device configuration page cannot be read or written.
  int select_partition(uint8_t partition);

  int block_size() const { return entry_ ? std::max(entry_->block_size, 0) : 0; }
  std::string name() const { return entry_ ? entry_->name : "No name"; }
  uint32_t options() const { return entry_ ? entry_->options : 0; }
  int current_slot() const { return current_slot_; }

 private:
  enum : uint32_t { config_pending = 0x1, filemark_pending = 0x2 };

  bool entry_ready() const { return entry_ && entry_->current_config(); }
  // 0 when the command may run, tape_not_possible otherwise.
  int configuration_step();
  // Sends the prepared request; ends the filemark run unless it is a read or a poll.
  int run_command();
  int simple(uint8_t opcode, uint8_t byte1, uint8_t byte4);
  int space(uint8_t code, int32_t count, int32_t* spaced, bool report_filemark);

  tape_tables tables_;
  std::unique_ptr<scsi_changer> own_changer_;
  uint32_t state_ = 0;
  tape_drive_entry* entry_ = nullptr;
  scsi_changer* changer_ = nullptr;
  int64_t test_eov_ = 0;
  int current_slot_ = -1;
  std::mutex device_;
  int filemark_run_ = 0;
};

}  // namespace qr
