/*
 * Turns the editor's facts into one message by a chain of early returns: the first test that holds
 * decides, so the order of the tests carries the meaning. Neither function keeps state or looks at
 * the table itself, so the caller must fill in the facts truthfully.
 */
#include "tapeconf/pane_note.h"

namespace qr {

std::string pane_note(const table_facts& f) {
  if (f.entry_shown) return {};
  if (f.entries) return "Choose a tape drive or a media changer in the lists at the left.";
  if (f.master) return "The table has no entries. Add entry makes a tape drive or a media changer.";
  // Comes before the scan tests: a scan that found devices must not be reported as one that found
  // none.
  if (f.picks) return "The table has no entries. Add entry adds one of the devices the scan found.";
  if (f.scanned && f.machine_table)
    return "No tape drive or media changer was found on the SCSI buses. Connect one, or switch "
           "it on, and start the editor again: the table then lists it.";
  if (!f.scanned)
    return "The table " + f.file +
           " has no entries. Entries are added from the devices a scan finds: start the editor "
           "without naming a table to scan for them.";
  // Reached after a scan without picks for a table that is not the machine's.
  return "No tape drive or media changer was found that you may open. The tape drives and media "
         "changers are the Quorkeeper service's: the service opens them, and takes their "
         "settings from the machine's table, which an administrator keeps by running this "
         "editor as root. The table here is your own, and only your own programs read it.\n\n"
         "The Device view of Quorkeeper lists the drives your backups can use. Cancel leaves "
         "your table as it is.";
}

std::string picks_note(const table_facts& f) {
  if (f.picks) return {};
  // The text blames the device here, but access rights below.
  if (f.machine_table)
    return "The scan found no tape drive or media changer that answered. Start the editor "
           "again once the device is connected, switched on and used by no job.";
  return "The scan found no tape drive or media changer that you may open: they are the "
         "Quorkeeper service's, which opens them.";
}

}  // namespace qr
