#pragma once
// What the editor works on, without its windows: the table being edited, the pick list of
// scanned devices, the two modes that decide how entries are edited, and start-up, loading,
// saving and adding entries.
//
// Start-up follows the command line: nothing or "-e" scans the SCSI buses, writes the devices
// found to "hardware.xml" and edits the user table "drives.xml", both in the folder of the
// tables this user writes (own_tables_folder in tape_tables.h: for root the program folder,
// whose tables are the machine's and root's; for any other user the user's own state folder);
// any other text is the Linux path of a table to edit, without a scan. Entries are referred to by their position in
// the table; positions change only through the calls below and the table's own operations.

#include <filesystem>
#include <string>

#include "devices/scsi/drive_table.h"
#include "tapeconf/pane_note.h"

namespace qr {

struct command_line {
  bool scan = true;        // scan the buses and edit the user table
  bool full_edit = false;  // three pages per drive instead of one
  std::string path;        // the table to edit (a Windows path), when not scanning
  bool on_a_drive = true;  // false: the path given lies on no drive of the drive map, where
                           // no table can be read or written; `path` is then the Linux path
};

// The caption of the box that says a table could not be read whole.
inline constexpr char load_problem_caption[] = "Table Not Read";

// The text after the program name; blanks around it do not count, case does.
command_line read_command_line(const std::string& text);

// Scans the buses through the drive layer (which may itself extend and save the user table)
// and writes the devices found, completed from the master table, to "hardware.xml" in this
// user's folder of tables (above).
void scan_hardware_table();

class table_editor {
 public:
  // Scans when asked, then loads the table (a table that does not load is edited empty
  // under its name, a damaged one with what was read before the damage).
  void start(const command_line& line);
  // 0 when the table was loaded as a master or a user table with its pick list, else 1. A
  // path the user named is the user's choice; the editor's own table (the scan's) is taken
  // only as the drive layer takes its tables.
  int load(const std::string& path, table_source source = table_source::named);
  // What loading found of the table file.
  table_load table_state() const { return table_state_; }
  // What the user is told before editing: the table could not be read, so it is shown as far
  // as it was read and Cancel leaves the file alone; empty when it was read whole or is new.
  std::string load_problem_text() const;
  // Sorts a master table, writes the XML and, for a user table, its binary image; 0 done,
  // 1 when the XML could not be written.
  int save();

  // The edits kept when tapeconf was last ended unasked (unsaved_table.h) in place of the
  // table as loaded; the table keeps its file name and type. False when the kept file cannot
  // be read whole: nothing changes then.
  bool take_kept(const std::filesystem::path& kept);
  // Whether the table differs from the file as it was loaded.
  bool changed() const { return table_.to_xml() != loaded_text_; }

  drive_table& table() { return table_; }
  const drive_table& picks() const { return picks_; }
  bool full_edit() const { return full_edit_; }
  bool master_edit() const { return master_edit_; }
  // Whether Add entry may add anything: a master table's new entries, or the devices a scan
  // finds (its dialog says so when the scan found none).
  bool can_add() const;
  // What the dialog says in place of an entry's pages (pane_note.h); empty while it shows one.
  std::string pane_note(bool entry_shown) const;
  // What Add entry's dialog says in place of the devices the scan found; empty when it found
  // some.
  std::string picks_note() const;

  // New entries, appended; their position.
  size_t add_new_drive();
  size_t add_new_changer();
  size_t add_drive_like(const tape_drive_entry& source);
  size_t add_changer_like(const media_changer_entry& source);

 private:
  bool has_picks() const;
  table_facts facts(bool entry_shown) const;

  drive_table table_;
  drive_table picks_;
  bool full_edit_ = false;
  bool master_edit_ = false;
  bool scanned_ = false;
  table_load table_state_ = table_load::missing;
  std::string loaded_text_;  // the table's text as loaded
};

// The message for a path given on the command line that lies on no drive of the drive map.
std::string outside_drive_map_text(const std::string& path);

}  // namespace qr
