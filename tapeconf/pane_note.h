#pragma once
// What the editor says where it has nothing to show: in place of an entry's pages when it
// shows no entry, and in place of the devices Add entry offers when the scan found none. Why,
// and what the user may do. A member's scan finds no device (the drives are the service's,
// which opens them), and her table is her own, which the service does not read.

#include <string>

namespace qr {

// What decides the note, as the editor knows it.
struct table_facts {
  bool entries = false;       // the table holds a drive or a changer
  bool entry_shown = false;   // the dialog shows one of them
  bool master = false;        // a master table: entries are made from nothing
  bool scanned = false;       // the buses were scanned for the table
  bool machine_table = false; // the table edited is the machine's (root's own)
  bool picks = false;         // the scan found devices that Add entry may add (a user table's)
  std::string file;           // the table's file
};

// The note in place of the pages; empty when an entry is shown.
std::string pane_note(const table_facts& facts);

// The note in place of the devices to add; empty when the scan found some.
std::string picks_note(const table_facts& facts);

}  // namespace qr
