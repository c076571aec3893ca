#pragma once
// The entries of the drive tables: how one tape drive model or media changer is described
// and set up. A drive entry carries the mode-select configurations that put the drive into
// the wanted block size and density.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/scsi/scsi_address.h"

namespace qr {

// Option bits of a tape drive, in the order of their XML words.
enum drive_option : uint32_t {
  option_qfa = 0x001,   // "qfa": the drive can LOCATE
  option_part = 0x002,  // "part": partitioned tapes, partition 0 made active
  option_ran = 0x004,
  option_seq = 0x008,
  option_fmt = 0x010,
  option_alts = 0x020,  // "alts": filemark runs and end of data spaced in single steps
  option_bks = 0x040,   // "bks": the drive cannot space backwards
  option_shtm = 0x080,
  option_msr = 0x100,
  option_9trk = 0x200,  // "9trk": two filemarks in a row end the data
};

// Block types.
enum block_type : int { block_any = 0, block_fixed_only, block_variable_only,
                        block_fixed_preferred, block_variable_preferred };

// Option bits and types of a media changer.
enum changer_option : uint32_t { changer_barcode = 0x1, changer_noinit = 0x2, changer_unload = 0x4 };
enum changer_type : int { changer_standard = 0, changer_lmsi = 1, changer_hp_unique = 2 };

inline constexpr uint32_t entry_matched = 0x1;  // flags: a hardware entry has been matched
inline constexpr int changer_drive_slots = 64;
inline constexpr size_t max_mode_select = 512;  // mode-select bytes a table file carries

struct drive_config {
  bool paged = false;       // MODE SELECT with the page-format bit
  std::string name;         // "Default density", "Low density", "High density", ...
  std::vector<uint8_t> mode_select;
};

struct tape_drive_entry {
  std::string name;
  uint32_t flags = 0;
  std::string vendor;       // at most 9 characters
  std::string model;        // at most 17
  std::string revision;     // at most 5
  std::string remote_id;    // at most 19; empty for local devices
  int scsi_level = 0;
  int type = block_any;     // a block_type
  int min_block = 0;
  int max_block = 0;
  int best_block = 0;
  int block_size = -1;      // 0 variable, -1 none
  uint32_t options = 0;
  std::string changer_name;
  int changer_unit = -1;
  std::vector<drive_config> configs;
  int current = -1;         // index into configs, -1 none
  int32_t address = -1;     // a scsi_address, -1 none
  int32_t local_address = -1;

  const drive_config* current_config() const {
    return current >= 0 && current < int(configs.size()) ? &configs[size_t(current)] : nullptr;
  }

  // Takes over what describes the drive from `source`: every field, and a copy of each mode
  // in order. An empty name or changer name of the source leaves this entry's; the copy has
  // no current mode until one is chosen.
  void copy_from(const tape_drive_entry& source);
  // Appends a mode; its position.
  size_t add_config(drive_config config);
  // Removes the mode at `index`; 0 when there is none. The current mode keeps pointing at the
  // same mode, or at none when it was the one removed.
  int remove_config(size_t index);
};

struct media_changer_entry {
  std::string name;
  uint32_t flags = 0;
  uint32_t options = 0;     // changer_option bits
  std::string vendor, model, revision, remote_id;
  int scsi_level = 0;
  int32_t address = -1;
  int32_t local_address = -1;
  std::array<int32_t, changer_drive_slots> drive_addresses;  // per drive element, -1 unknown
  int type = changer_standard;

  media_changer_entry() { drive_addresses.fill(-1); }

  // Takes over the identity and addressing of `source` (the name only when not empty); the
  // option bits and the element map stay this entry's.
  void copy_from(const media_changer_entry& source);
};

}  // namespace qr
