#pragma once
// The option keywords every job-script writer takes, made once from an options record.

#include <cstdint>
#include <string>
#include <string_view>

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

// Appends `text` to `out` as an attribute value or element text of a job script: "&", "<",
// ">", the double quote, line feed and carriage return become references, and so do blanks
// and tabs at either end; everything else stays, so a text without those is written exactly
// as it stands.
void append_script_value(std::string& out, std::string_view text);

// Job scripts end their lines with CR LF, as the program's text files do.
inline constexpr char script_eol[] = "\r\n";

// Builds a job script piece by piece: literal markup through `raw`, values (escaped) through
// `value` and `attribute`.
class script_text {
 public:
  script_text& raw(std::string_view markup) {
    out_ += markup;
    return *this;
  }
  script_text& value(std::string_view text) {
    append_script_value(out_, text);
    return *this;
  }
  script_text& number(uint64_t n) { return raw(std::to_string(n)); }
  script_text& signed_number(int n) { return raw(std::to_string(n)); }
  script_text& flag(char c) { return value(std::string_view(&c, 1)); }
  // ` name="value"`
  script_text& attribute(std::string_view name, std::string_view text) {
    return raw(" ").raw(name).raw("=\"").value(text).raw("\"");
  }
  script_text& line(std::string_view markup) { return raw(markup).raw(script_eol); }
  std::string& str() { return out_; }

 private:
  std::string out_;
};

}  // namespace qr::desktop
