/*
 * Keeps one mode of a drive on display and moves edits between the controls and the drive entry.
 * Bytes and the paged bit are written back only by commit, which the handlers call before changing
 * to another mode, while a typed name goes into the entry at once. The page edits the caller's
 * entry through a pointer, so show has to come first.
 */
#include "tapeconf/mode_page.h"

#include <algorithm>

#include "devices/scsi/hex_text.h"
#include "tapeconf/entry_forms.h"

namespace qr {

// Rebuilding the items drops the selection, so callers save the position beforehand if they need
// it.
void mode_page::refill(mode_view& v) {
  v.names.clear();
  for (const auto& c : drive_->configs) v.names.push_back(c.name);
  v.selection = -1;
  renamed_ = false;
}

void mode_page::show_mode(size_t index, mode_view& v) {
  const drive_config& c = drive_->configs[index];
  v.bytes = format_hex_bytes(c.mode_select, mode_text_size);
  v.paged = c.paged;
  current_ = int(index);
  // Looking at a mode also makes it the drive's current one.
  drive_->current = int(index);
}

void mode_page::show(tape_drive_entry& drive, mode_view& v) {
  drive_ = &drive;
  current_ = -1;
  refill(v);
  if (const drive_config* c = drive.current_config()) {
    for (size_t i = 0; i < v.names.size() && v.selection < 0; ++i)
      if (same_name(v.names[i], c->name)) v.selection = int(i);
    if (v.selection >= 0) show_mode(size_t(drive.current), v);
  }
  if (v.selection < 0 && !v.names.empty()) {
    v.selection = 0;
    show_mode(0, v);
  }
  if (v.selection >= 0) v.combo_text = v.names[size_t(v.selection)];
}

void mode_page::commit(const mode_view& v) {
  // Does nothing when no mode is shown, so a second commit in a row is harmless.
  if (!drive_ || current_ < 0 || current_ >= int(drive_->configs.size())) return;
  drive_config& c = drive_->configs[size_t(current_)];
  const std::vector<uint8_t> bytes = parse_hex_bytes(v.bytes, max_mode_select);
  if (bytes != c.mode_select) c.mode_select = bytes;
  c.paged = v.paged;
  current_ = -1;
}

void mode_page::selection_changed(mode_view& v) {
  commit(v);
  if (!drive_ || v.selection < 0) return;
  const int position = v.selection;
  // The items still hold the old names after a rename, and the lookup below goes by name, so they
  // are rebuilt first.
  if (renamed_) {
    refill(v);
    v.selection = position < int(v.names.size()) ? position : -1;
    if (v.selection < 0) return;
  }
  v.combo_text = v.names[size_t(v.selection)];
  for (size_t i = 0; i < drive_->configs.size(); ++i) {
    if (drive_->configs[i].name == v.combo_text) {
      show_mode(i, v);
      return;
    }
  }
}

void mode_page::text_changed(const mode_view& v) {
  if (!drive_ || current_ < 0) return;
  drive_->configs[size_t(current_)].name = v.combo_text;
  renamed_ = true;
}

void mode_page::insert(mode_view& v) {
  if (!drive_) return;
  // Saves the shown mode before the new one takes over its controls.
  commit(v);
  const size_t added = drive_->add_config({false, new_entry_name, {}});
  refill(v);
  v.selection = int(added);
  v.combo_text = new_entry_name;
  // The bytes and paged boxes keep what they showed: the next commit gives them to the new
  // mode, which is how a mode is made from another.
  current_ = int(added);
  drive_->current = int(added);
}

std::string mode_page::remove(mode_view& v) {
  if (!drive_ || current_ < 0) return {};
  if (v.names.size() <= 1) return cannot_delete_all_modes;
  const int position = v.selection;
  drive_->remove_config(size_t(current_));
  // With no mode shown, the commit inside selection_changed does nothing; otherwise the deleted
  // mode's bytes would overwrite the one that moved into its index.
  current_ = -1;
  refill(v);
  if (v.names.empty() || position < 0) return {};
  // Keeps the same position, or the new last one: deleting position 2 of three modes selects 1.
  v.selection = std::min(position, int(v.names.size()) - 1);
  selection_changed(v);
  return {};
}

}  // namespace qr
