#pragma once
// The drive tables a tape drive object works from, rebuilt at every load: what the SCSI scan
// found (hardware), the user's table ("drives.xml"), the user entries present now (matched:
// the drives the system offers) and every present device described from the master table
// (unknown). The master table ("tapedrv.xml") is read once per object.
//
// Where the files are: the environment switch qtc_master (qtc_user for the user table) names
// a folder when it ends in "\", a file when it holds ":" or "\", else a file name in the
// program folder; without it, or while the file gives no drive, "~x/", "~/" (and "~s/" for
// the master table) are tried in turn. A process of another user than root tries its own user
// table (own_tables_folder) before "~x/".
//
// Every table is read as drive_layer_files.h says: the service (root) takes only root's files.
// The machine's tables in the program folder are root's: root's programs (the service, the
// editor run by root) write them; another user's program reads them and writes only a table of
// its own, in its own folder or where its qtc_user names.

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

// The folder (a Windows path with a trailing separator, roots allowed) where this process keeps
// the tables it writes of its own accord: the program folder, "~x/", for root, whose tables the
// machine's are; for any other user that user's own state folder
// (platform/fs/user_state_folder.h). Empty when that folder lies on no drive of the drive map.
std::string own_tables_folder();
// The same, made (owner-only) when it is missing; empty when it cannot be.
std::string make_own_tables_folder();

// Where a table named by an environment switch value lives (see above).
std::string table_path(const std::string& value, const std::string& file);

}  // namespace qr
