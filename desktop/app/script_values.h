#pragma once
// The option keywords every job-script writer takes, made once from an options record.

#include <string>

#include "desktop/app/options_record.h"

namespace qr::desktop {

struct ScriptValues {
  std::string backup_type;      // "0" to "3"
  std::string restore_exists;   // "norepl", "ifolder", "always" or "none"
  std::string restore_place;    // "orig" or "tmploc"
  std::string key;              // the secret key's digit code (key_digits.h, key form)
  std::string chunk_size;       // decimal
  std::string virus_action;     // "skip", "ignore" or "none"
  int log_write_opt = 0;
  int log_notify_opt = 0;
  // Flags, each "Y" or "N".
  char encrypt = 'N';
  char eject_backup = 'N';
  char compress = 'N';
  char verify = 'N';
  char exclude_hidden = 'N';
  char exclude_system = 'N';
  char exclude_readonly = 'N';
  char eject_restore = 'N';
  char email_log = 'N';
  char print_log = 'N';
  char virus_check = 'N';
  char email_backup_log = 'N';
  char email_restore_log = 'N';

  bool operator==(const ScriptValues&) const = default;
};

// Fills `values` from the record for a backup script (`backup_side`) or a restore script:
// the values of the other side keep what they held.
void PrepareScriptValues(const OptionsRecord& options, bool backup_side, ScriptValues& values);

}  // namespace qr::desktop
