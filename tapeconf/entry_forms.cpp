/*
 * Converts drive and changer entries to the text and selections of their edit pages and back. The
 * show functions build a fresh form, turning values the controls cannot display into a default;
 * the commit functions parse the form and overwrite the entry in place. Which drive fields are
 * written depends on the page layout and on whether the table is a master. Address and host id
 * travel only towards the form.
 */
#include "tapeconf/entry_forms.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "tapeconf/entry_text.h"

namespace qr {
namespace {

// Joins the box bits into one mask, so show and commit agree on which option bits the page owns.
template <size_t N>
uint32_t mask_of(const uint32_t (&bits)[N]) {
  uint32_t mask = 0;
  for (uint32_t b : bits) mask |= b;
  return mask;
}

template <typename Form, typename Entry>
void show_identity(Form& f, const Entry& e) {
  f.name = e.name;
  f.vendor = e.vendor;
  f.model = e.model;
  f.revision = e.revision;
  f.scsi_level = std::to_string(e.scsi_level);
  f.address = address_text(e.address);
  f.host_id = e.remote_id;
}

// The name and the identity texts, each cut to what its field holds; true when the name
// changed.
template <typename Form, typename Entry>
bool commit_identity(const Form& f, Entry& e) {
  // The comparison is exact, so a change of letter case alone counts as a rename.
  const bool renamed = f.name != e.name;
  if (renamed) e.name = f.name;
  // The limits are one byte below the image's 10, 18 and 6 byte fields, so a committed text fits
  // there with its terminator.
  e.vendor = cut_at_character(f.vendor, vendor_bytes);
  e.model = cut_at_character(f.model, model_bytes);
  e.revision = cut_at_character(f.revision, revision_bytes);
  e.scsi_level = number_of(f.scsi_level);
  return renamed;
}

}  // namespace

std::string address_text(int32_t address) {
  char text[16];
  // Unsigned, so the shifts are well defined for a negative address. 0x00010203 gives "01.02.03",
  // and the longest result, "255.255.255", fits the buffer.
  const auto a = uint32_t(address);
  std::snprintf(text, sizeof text, "%02u.%02u.%02u", (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
  return text;
}

// Parsing stops at the first character that is not part of the number: "12k" gives 12 and an empty
// box 0.
int number_of(const std::string& text) { return int(std::strtol(text.c_str(), nullptr, 10)); }

// Equal sizes are checked first, so one length bounds both strings and a prefix does not match.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

drive_form show_drive(const tape_drive_entry& d, const drive_table& table) {
  drive_form f;
  show_identity(f, d);
  f.options = d.options & mask_of(drive_option_boxes);
  for (const auto& c : table.changers()) f.changers.push_back(c.name);
  if (!d.changer_name.empty()) {
    f.attached = true;
    // Stops at the first match; a changer name the table does not list leaves the selection at -1.
    for (size_t i = 0; i < f.changers.size() && f.changer < 0; ++i)
      if (same_name(f.changers[i], d.changer_name)) f.changer = int(i);
    f.changer_unit = std::to_string(d.changer_unit);
  } else if (!f.changers.empty()) {
    // Not attached: the first changer and position 0 are offered, while attached stays false.
    f.changer = 0;
    f.changer_unit = "0";
  }
  // A type outside 1 to 4 is shown as position 0, and the full commit applies the same rule.
  f.block_type = d.type >= 1 && d.type <= 4 ? d.type : 0;
  f.min_block = std::to_string(d.min_block);
  f.max_block = std::to_string(d.max_block);
  f.best_block = std::to_string(d.best_block);
  f.block_size = std::to_string(d.block_size);
  for (const auto& c : d.configs) f.modes.push_back(c.name);
  // A current index that is out of range falls back to the first mode; with no modes the selection
  // stays -1.
  if (!f.modes.empty()) f.mode = d.current >= 0 && d.current < int(f.modes.size()) ? d.current : 0;
  return f;
}

bool commit_drive(const drive_form& f, tape_drive_entry& d, drive_pages pages, bool master) {
  const bool renamed = commit_identity(f, d);
  if (pages == drive_pages::full) d.options = f.options & mask_of(drive_option_boxes);
  if (!master) {
    // The unit stays as it was when the drive is no longer attached: attaching it again
    // brings the old position back.
    d.changer_name.clear();
    // The selection is checked against the form's own list before it is used as an index, since it
    // may be -1.
    if (f.attached && f.changer >= 0 && f.changer < int(f.changers.size()) &&
        !f.changers[size_t(f.changer)].empty()) {
      d.changer_name = f.changers[size_t(f.changer)];
      d.changer_unit = number_of(f.changer_unit);
    }
    d.block_size = number_of(f.block_size);
  }
  if (pages == drive_pages::full) {
    d.type = f.block_type >= 1 && f.block_type <= 4 ? f.block_type : 0;
    d.min_block = number_of(f.min_block);
    d.max_block = number_of(f.max_block);
    d.best_block = number_of(f.best_block);
  } else if (f.mode >= 0 && f.mode < int(f.modes.size())) {
    // The form carries only mode names, so the choice is turned back into an index by name;
    // without a match the current mode is unchanged.
    for (size_t i = 0; i < d.configs.size(); ++i) {
      if (same_name(d.configs[i].name, f.modes[size_t(f.mode)])) {
        d.current = int(i);
        break;
      }
    }
  }
  return renamed;
}

changer_form show_changer(const media_changer_entry& c) {
  changer_form f;
  show_identity(f, c);
  f.options = c.options & mask_of(changer_option_boxes);
  f.logic = c.type == changer_lmsi || c.type == changer_hp_unique ? c.type : changer_standard;
  return f;
}

bool commit_changer(const changer_form& f, media_changer_entry& c) {
  const bool renamed = commit_identity(f, c);
  // A position outside the combo's three leaves the stored type alone.
  if (f.logic >= 0 && f.logic <= 2) c.type = f.logic;
  c.options = f.options & mask_of(changer_option_boxes);
  return renamed;
}

}  // namespace qr
