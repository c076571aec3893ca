#pragma once
// The Modes page of a drive: the list of its modes in an editable combo, the mode-select
// bytes of the mode shown as hexadecimal text and its paged-format box. The page writes the
// shown mode back before it shows another, and renaming happens in the combo's own text.

#include <string>
#include <vector>

#include "devices/scsi/drive_entry.h"

namespace qr {

// Mode bytes are shown whole: the box has room for the most bytes a table file carries, so
// looking at a mode never cuts it.
inline constexpr size_t mode_text_size = 3 * max_mode_select + 1;
inline constexpr char cannot_delete_all_modes[] = "Cannot delete all modes";
inline constexpr char new_entry_name[] = "Change this name";

// The page's controls.
struct mode_view {
  std::vector<std::string> names;  // the combo's items
  int selection = -1;
  std::string combo_text;          // the combo's edit text
  std::string bytes;               // the mode-select bytes box
  bool paged = false;              // "Paged format"
};

class mode_page {
 public:
  // Lists the drive's modes and shows its current one, else the first. The drive must stay
  // where it is until close().
  void show(tape_drive_entry& drive, mode_view& view);
  // Writes the shown mode's bytes and paged bit back; the page then shows no mode.
  void commit(const mode_view& view);
  void close() {
    drive_ = nullptr;
    current_ = -1;
    renamed_ = false;
  }

  // The position of the mode shown, -1 none.
  int shown() const { return current_; }

  // Handlers.
  void selection_changed(mode_view& view);
  void text_changed(const mode_view& view);
  void insert(mode_view& view);
  // The message to show when the mode cannot be deleted, else empty.
  std::string remove(mode_view& view);

 private:
  void refill(mode_view& view);
  void show_mode(size_t index, mode_view& view);

  tape_drive_entry* drive_ = nullptr;
  int current_ = -1;      // the mode shown, an index into the drive's modes
  bool renamed_ = false;  // the combo's items no longer show the names
};

}  // namespace qr
