#pragma once
// The drive tables a tape drive object works from, rebuilt at every load: what the SCSI scan
// found (hardware), the user's table ("drives.xml"), the user entries present now (matched:
// the drives the system offers) and every present device described from the master table
// (unknown). The master table ("tapedrv.xml") is read once per object.
//
// Where the files are: the environment switch qtc_master (qtc_user for the user table) names
// a folder when it ends in "\", a file when it holds ":" or "\", else a file name in the
// program folder; without it, or while the file gives no drive, "~x/", "~/" (and "~s/" for
// the master table) are tried in turn.

#include <string>

#include "devices/scsi/drive_table.h"
#include "devices/scsi/scsi_bus.h"

namespace qr {

class tape_tables {
 public:
  // Rebuilds the tables from the devices `bus` lists; 1 when the matched table holds a drive.
  // The user table is saved when devices were found that it did not know, but never over a
  // file that was not read whole: a damaged table (or one that gave no drive) stays byte for
  // byte as it was, for its owner to mend, and the devices found are used without it.
  int load(scsi_bus& bus);

  // The tables the last load left out because something other than a regular file stood at
  // their names, one line each naming the file; empty when none was.
  const std::string& refusals() const { return refusals_; }

  drive_table& master() { return master_; }
  drive_table& user() { return user_; }
  drive_table& hardware() { return hardware_; }
  drive_table& matched() { return matched_; }
  drive_table& unknown() { return unknown_; }

  // The hardware table of the devices `bus` lists; the number of tape drives.
  int scan_hardware(scsi_bus& bus);

 private:
  void load_master();
  void load_user();

  drive_table master_{master_table};
  drive_table user_{user_table};
  drive_table hardware_{hardware_table_type};
  drive_table matched_{matched_table};
  drive_table unknown_{unknown_table};
  bool master_loaded_ = false;
  bool user_saveable_ = false;  // the user table's file was read whole, or there is none
  std::string refusals_;
};

// Where a table named by an environment switch value lives (see above).
std::string table_path(const std::string& value, const std::string& file);

}  // namespace qr
