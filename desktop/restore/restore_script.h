#pragma once
// The restore job script: the document both restore writers produce, element for element in
// one order. The writers (restore_writers.h) decide the values; this only lays them out.
//
// Every value from outside the program (paths and file names of a catalogue, which any user
// may have named, commands, mail texts) is escaped, so a name holding "<", "&" or a double
// quote reads back as itself through the engine's script reader; a text without those is
// written exactly as it stands. Lines end with CR LF, as the program's text files do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app/script_values.h"
#include "desktop/restore/restore_path_record.h"

namespace qr::desktop {

// The mailinfo element; written only when the writer gives one.
struct restore_mail_fields {
  char email = 'N';
  std::string from, send_name, to, cc, smtp_host;
  int smtp_auth = 0;
  std::string user_name, password, subject;
  int retries = 0;
  int time_interval = 0;
};

// The devinfo element of a tape set.
struct restore_tape_fields {
  std::string device_name;  // the tape drive's address text
  std::string record_id;    // the set's REC_ID
};

// A plug-in item of the selection written as an abstraction. Without a place the abstraction
// carries no seq and offset attributes.
struct restore_abstraction {
  std::optional<CRestorePathRecord> place;
};

struct restore_script_fields {
  std::optional<int> max_sequence;  // maxseq of bkpscript
  std::string before_command, after_command;  // custom; an empty one is left out
  std::string exist_action;  // "norepl", "ifolder", "always" or "none"
  int restore_acl = 0;
  char encrypt = 'N';
  std::string key_digits;  // the digit code of the set's key
  char virus = 'N';
  std::string virus_action;
  int log_write_opt = 0, log_notify_opt = 0, print_log = 0;
  std::optional<restore_mail_fields> mail;
  std::optional<restore_tape_fields> tape;
  std::string set_path;        // writedevice
  std::string index_file;      // indexfile; the wizard's is a single blank, written as it is
  // altpath: the folder alone. The engine takes the text as the folder itself (it drops only a
  // bundle tag's scheme), so a "disk://" in front would send the files into a folder of that
  // name below the engine's current folder.
  std::optional<std::string> alternate_folder;
  uint64_t files = 0, bytes = 0;                // the inclusions' nfiles and tot
  std::vector<CRestorePathRecord> nodes;        // the included paths that are no abstraction
  std::vector<CRestorePathRecord> exclusions;   // a block only when there is one
  std::optional<restore_abstraction> system_state;
  std::optional<restore_abstraction> program_database;
  bool registry = false;  // the second abstraction list, with the Windows Registry
};

// The whole document.
std::string restore_script_text(const restore_script_fields& fields);

}  // namespace qr::desktop
