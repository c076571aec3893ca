/*
 * Turns an options record into the keywords, flags and numbers that job scripts carry, and escapes
 * text on its way into a script. PrepareScriptValues fills the fields of one side, backup or
 * restore, and then those both sides share. append_script_value stands apart from it and takes
 * whatever text a script builder hands over.
 */
#include "desktop/app/script_values.h"

#include <algorithm>

#include "desktop/app/key_digits.h"

namespace qr::desktop {
namespace {

char flag(bool on) { return on ? 'Y' : 'N'; }

const char* restore_exists_keyword(int radio) {
  switch (radio) {
    case restore_do_not_overwrite: return "norepl";
    case restore_overwrite_older: return "ifolder";
    case restore_overwrite_always: return "always";
    // A radio value outside the named ones lands here too, so the keyword is never empty.
    default: return "none";
  }
}

const char* virus_keyword(int radio) {
  switch (radio) {
    case virus_skip: return "skip";
    case virus_ignore: return "ignore";
    default: return "none";
  }
}

}  // namespace

void PrepareScriptValues(const OptionsRecord& o, bool backup_side, ScriptValues& v) {
  v.key = digit_code(o.Secret_Key, digit_form::key_form);
  if (backup_side) {
    // A type outside 0 to 3 is written as "0": 2 gives "2", while 7 and -1 give "0".
    v.backup_type = o.Backup_Type >= 0 && o.Backup_Type <= 3 ? std::to_string(o.Backup_Type) : "0";
    v.chunk_size = std::to_string(o.Chunk_Size);
    // Only a stored 1 counts as on; 0, 2 and -1 all give 'N'.
    v.encrypt = flag(o.Backup_Encrypt_Files == 1);
    v.eject_backup = flag(o.Eject_Backup_Media == 1);
    v.compress = flag(o.Compress_Files == 1);
    v.verify = flag(o.Backup_Verify == 1);
    v.exclude_hidden = flag(o.Excl_Hidden == 1);
    v.exclude_readonly = flag(o.Excl_Readonly == 1);
    v.exclude_system = flag(o.Excl_System == 1);
  } else {
    v.restore_exists = restore_exists_keyword(o.Restore_File_Exist);
    v.restore_place = o.Restore_Place == restore_to_temporary ? "tmploc" : "orig";
    v.eject_restore = flag(o.Eject_Restore_Media == 1);
  }
  v.virus_check = flag(o.Virus_Enabled == 1);
  v.virus_action = virus_keyword(o.Virus_Action);
  v.log_write_opt = o.Log_Write_Opt;
  v.log_notify_opt = o.Log_Notify_Opt;
  v.email_log = flag(o.Email_Log == 1);
  v.print_log = flag(o.Print_Log == 1);
  v.email_backup_log = flag(o.Email_Backup_Log == 1);
  v.email_restore_log = flag(o.Email_Restore_Log == 1);
}

void append_script_value(std::string& out, std::string_view text) {
  // The reader trims blanks and tabs at either end of an element's text: there they go as
  // references, which it keeps.
  const size_t lead = std::min(text.find_first_not_of(" \t"), text.size());
  // When no other character is found, npos + 1 wraps to 0. For " a b " lead is 1 and trail is 4,
  // so the blanks at 0 and 4 become references and the one at 2 stays.
  const size_t trail = text.find_last_not_of(" \t") + 1;  // 0 for a text of blanks only
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if ((i < lead || i >= trail) && (ch == ' ' || ch == '\t')) {
      out += ch == ' ' ? "&#32;" : "&#9;";
      continue;
    }
    switch (ch) {
      // Text that already holds a reference is escaped again, so callers pass plain text.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += ch;
    }
  }
}

}  // namespace qr::desktop
