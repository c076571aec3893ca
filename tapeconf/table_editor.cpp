/*
 * Carries the editor's work from the command line to the saved table. The parsed line goes to
 * start, which may scan and then loads; load fills the table, the pick list and the text that
 * changed() compares with. The scan must come before the load, because the two meet in a file: the
 * scan writes the pick list and load reads and then deletes it. Entries are appended to the table
 * in memory, and save writes them out. The notes for empty panes are worked out from the same
 * members each time they are asked for.
 */
#include "tapeconf/table_editor.h"

#include "devices/scsi/drive_layer_files.h"
#include "devices/scsi/scsi_tape.h"
#include "devices/scsi/tape_tables.h"
#include "foundation/path_names.h"
#include "foundation/unc_files.h"
#include "platform/fs/file_owner.h"
#include "platform/fs/path_mapping.h"
#include "tapeconf/binary_table.h"
#include "tapeconf/mode_page.h"

namespace qr {
namespace {

constexpr char hardware_file[] = "hardware.xml";
constexpr char user_file[] = "drives.xml";

// Root edits the machine's tables in the program folder; any other user a table of the user's
// own (tape_tables.h), since the machine's are root's. The program folder stands in where the
// user's folder lies on no drive: the user then cannot write there, and says so on saving.
std::string own_table(const char* file, bool make) {
  // Making the folder is asked for when a file is about to be written; reading just looks it up.
  // The file name is joined on without a separator, so the folder must end in one.
  const std::string folder = make ? make_own_tables_folder() : own_tables_folder();
  return (folder.empty() ? std::string("~x/") : folder) + file;
}

// Strips spaces and nothing else, so a tab stays part of the text. Text of spaces alone gives an
// empty string.
std::string trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

std::string expanded(const char* path) { return expand_path_ansi(path); }

}  // namespace

command_line read_command_line(const std::string& text) {
  command_line line;
  std::string rest = trimmed(text);
  // The whole text must equal the switch: " -e " scans with full edit, while "-e x" is taken as a
  // path to a table.
  if (rest == "-e") {
    line.full_edit = true;
    rest.clear();
  }
  if (rest.empty()) {
    line.path = expanded(own_table(user_file, false).c_str());
    return line;
  }
  line.scan = false;
  line.full_edit = true;
  std::u16string windows;
  // The Linux path is kept when the conversion fails, so that the message about the drive map can
  // show what was typed.
  line.on_a_drive = fs::to_windows_path(rest, windows) == fs::ok;
  line.path = line.on_a_drive ? unistr(windows).utf8() : rest;
  return line;
}

void scan_hardware_table() {
  scsi_tape tape;
  tape.load_tables();
  // What the drive layer lists as unknown becomes the pick list. It is a copy that gets its own
  // file name, so saving it leaves the layer's tables alone.
  drive_table found = tape.tables().unknown();
  found.set_file_name(expanded(own_table(hardware_file, true).c_str()));
  found.save();
}

void table_editor::start(const command_line& line) {
  full_edit_ = line.full_edit;
  scanned_ = line.scan;
  // Returns before anything is loaded: the table stays empty and its state stays missing.
  if (!line.on_a_drive) return;
  if (line.scan) scan_hardware_table();
  load(line.path, line.scan ? table_source::configuration : table_source::named);
}

int table_editor::load(const std::string& path, table_source source) {
  table_ = drive_table();
  picks_ = drive_table();
  master_edit_ = false;
  table_state_ = table_.load_file(path, source);
  // Taken before the early returns below, so that changed() has its baseline for a damaged or
  // missing table too.
  loaded_text_ = table_.to_xml();
  if (table_state_ != table_load::read) return 1;
  if (table_.type() == master_table) {
    master_edit_ = true;
    return 0;
  }
  if (table_.type() != user_table) return 1;
  // The pick list is the scan's, in this user's own place (the program folder for root, where
  // others may make names): one another user put there (or a link) is neither read nor deleted.
  const std::string picks = expanded(own_table(hardware_file, false).c_str());
  if (!fs::owned_by_root_or_caller(unistr(picks.c_str()).view())) return 1;
  if (!picks_.load(picks)) {
    // A failed load may leave some entries behind; the fresh table makes the pick list empty
    // instead of partial.
    picks_ = drive_table();
    return 1;
  }
  // The list is used once: a later load without a new scan finds no file and returns 1.
  unc_remove(unistr(picks.c_str()));
  return 0;
}

// A refusal has its own text from the table. A missing file gives no text, since a new table is no
// problem to report.
std::string table_editor::load_problem_text() const {
  if (table_state_ == table_load::refused) return table_.refusal_text();
  if (table_state_ != table_load::damaged) return {};
  return "The table " + table_.file_name() +
         " could not be read: it is damaged, too large, or holds values that are no drive "
         "table's. It is shown as far as it could be read. Cancel leaves the file as it is; OK "
         "writes what is shown over it.";
}

std::string outside_drive_map_text(const std::string& path) {
  return "The file " + path +
         " lies on no drive of the drive map, where tables are read and written. Give the path "
         "of a table on one of its drives.";
}

int table_editor::save() {
  // Sorting moves entries, so positions held from before a save of a master table no longer fit.
  if (master_edit_) {
    table_.sort_drives();
    table_.sort_changers();
  }
  if (!table_.save()) return 1;
  // The image follows the XML and is not tried when the XML fails. Its own result does not change
  // what save returns.
  if (table_.type() == user_table) write_binary_table(table_);
  return 0;
}

bool table_editor::take_kept(const std::filesystem::path& kept) {
  std::u16string windows;
  if (fs::to_windows_path(kept.string(), windows) != fs::ok) return false;
  // Read into a separate table, so that a failure at any step leaves the edited one as it was. The
  // loaded text is not renewed: edits that differ from the file still count as changes.
  drive_table edits(table_.type());
  // The kept edits are the user's own file in the user's own state folder, not a table of
  // the drive layer.
  if (edits.load_file(unistr(windows).utf8(), table_source::named) != table_load::read)
    return false;
  edits.set_type(table_.type());
  edits.set_file_name(table_.file_name());
  table_ = std::move(edits);
  return true;
}

bool table_editor::has_picks() const { return !picks_.drives().empty() || !picks_.changers().empty(); }

bool table_editor::can_add() const { return master_edit_ || scanned_ || has_picks(); }

table_facts table_editor::facts(bool entry_shown) const {
  table_facts facts;
  facts.entries = !table_.drives().empty() || !table_.changers().empty();
  facts.entry_shown = entry_shown;
  facts.master = master_edit_;
  facts.scanned = scanned_;
  // Decided by who runs the editor, not by the path of the table.
  facts.machine_table = acting_as_root();
  // Held false for a master table, whose entries need no scanned device.
  facts.picks = !master_edit_ && has_picks();
  facts.file = table_.file_name();
  return facts;
}

std::string table_editor::pane_note(bool entry_shown) const {
  // The qualifier is needed: inside the class the plain name means this method, not the free
  // function.
  return qr::pane_note(facts(entry_shown));
}

std::string table_editor::picks_note() const { return qr::picks_note(facts(false)); }

size_t table_editor::add_new_drive() {
  tape_drive_entry d;
  d.name = new_entry_name;
  table_.add_drive(std::move(d));
  return table_.drives().size() - 1;
}

size_t table_editor::add_new_changer() {
  media_changer_entry c;
  c.name = new_entry_name;
  table_.add_changer(std::move(c));
  return table_.changers().size() - 1;
}

size_t table_editor::add_drive_like(const tape_drive_entry& source) {
  tape_drive_entry d;
  // The copy is complete before the table grows, so the source may be an entry of this same table.
  d.copy_from(source);
  table_.add_drive(std::move(d));
  return table_.drives().size() - 1;
}

size_t table_editor::add_changer_like(const media_changer_entry& source) {
  media_changer_entry c;
  c.copy_from(source);
  table_.add_changer(std::move(c));
  return table_.changers().size() - 1;
}

}  // namespace qr
