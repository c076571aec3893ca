#pragma once
// The pages that edit one entry, as the texts and states of their controls: filled from an
// entry when it is shown, written back into it on commit. The windows copy their controls to
// and from these forms and keep no rules of their own.
//
// Two layouts exist for a drive: the full edit (General, Blocking and Modes pages) and the
// single page. In a master table the identity fields are the ones to edit and the addressing
// fields (SCSI address, changer attachment, current block size) are neither shown nor written.

#include <cstdint>
#include <string>
#include <vector>

#include "devices/scsi/drive_table.h"

namespace qr {

enum class drive_pages { full, single };

// The drive option bits the General page has boxes for; the others are cleared on a commit
// of the full edit.
inline constexpr uint32_t drive_option_boxes[] = {option_qfa, option_part, option_fmt,
                                                  option_alts, option_bks, option_shtm,
                                                  option_9trk};
inline constexpr uint32_t changer_option_boxes[] = {changer_barcode, changer_noinit,
                                                    changer_unload};

// Fixed text fields: the bytes an entry keeps of a typed vendor, model and revision.
inline constexpr size_t vendor_bytes = 9, model_bytes = 17, revision_bytes = 5;

struct drive_form {
  std::string name, vendor, model, revision, scsi_level;
  std::string address, host_id;     // shown only
  uint32_t options = 0;             // bits of the checked option boxes (full edit)
  bool attached = false;            // "Drive is attached to a media changer at position"
  std::vector<std::string> changers;  // the changer combo's items: the table's changers
  int changer = -1;                 // its selection
  std::string changer_unit;
  int block_type = 0;               // block type combo position (full edit)
  std::string min_block, max_block, best_block, block_size;
  std::vector<std::string> modes;   // the single page's "Device mode" combo
  int mode = -1;                    // its selection
};

struct changer_form {
  std::string name, vendor, model, revision, scsi_level;
  std::string address, host_id;     // shown only
  uint32_t options = 0;             // bits of the checked option boxes
  int logic = 0;                    // logic type combo position
};

drive_form show_drive(const tape_drive_entry& drive, const drive_table& table);
// Writes the form into the entry; true when the name changed. The full edit's modes are
// committed by their own page (mode_page).
bool commit_drive(const drive_form& form, tape_drive_entry& drive, drive_pages pages,
                  bool master);

changer_form show_changer(const media_changer_entry& changer);
bool commit_changer(const changer_form& form, media_changer_entry& changer);

// "%02d.%02d.%02d" of the bus, target and unit of a SCSI address.
std::string address_text(int32_t address);
// A number typed in a box: the leading decimal digits, 0 when there are none.
int number_of(const std::string& text);
// Whether two names are equal ignoring the case of their letters.
bool same_name(const std::string& a, const std::string& b);

}  // namespace qr
