/*
 * Turns an options record into the text of a job's option file and back. Writing follows the table
 * of sections, and put_field picks the form a key needs; reading ignores the sections and hands a
 * line's key and value to take_value. Both sides look plain fields up by name through
 * find_option_field, while the excluded extensions and the mail password have their own branches.
 * The device settings travel in a second file, written and read after the option file.
 */
#include "desktop/app/job_options_ini.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <initializer_list>

#include "desktop/app/key_digits.h"
#include "desktop/app/option_fields.h"
#include "desktop/app/crlf_lines.h"

namespace qr::desktop {
namespace {

constexpr char line_end[] = "\r\n";
constexpr const char* extensions_key = excluded_extensions_name;
constexpr const char* password_key = mail_password_name;
constexpr char dr_alias_key[] = "DR_Bck_Set";
constexpr char restore_location_key[] = "Restore_Tmp_Loc";
constexpr char empty_restore_location[] = "c:\\tmp";

// The table decides which keys are written and in what order; a key that put_field has no branch
// for and find_option_field does not know writes no line.
struct ini_section {
  const char* name;
  std::initializer_list<const char*> keys;
};

// Sections and their lines in the order the file has always had.
const ini_section sections[] = {
    {"Backup", {"Backup_Type", "Defa_Bck_Dest_Path", "Defa_Bck_Dest_Path_Disk", "Always_Save",
                "Defa_Bck_Dest_Type", "Dr_Bck"}},
    {"Restore", {"Restore_File_Exist", "Restore_Place", "Restore_Tmp_Loc", "Eject_Restore_Media",
                 "Restore_ACL"}},
    {"Logs", {"Email_Log", "Print_Log", "Log_Write_Opt", "Log_Notify_Opt"}},
    {"Filters", {"Excl_Hidden", "Excl_System", "Excl_Readonly", "Excl_Defa_Filter",
                 "Incl_Defa_Filter", extensions_key}},
    {"Security", {"Backup_Encrypt_Files"}},
    {"Operations", {"Chunk_Size", "Eject_Backup_Media", "Compress_Files", "Backup_Verify",
                    "Partial_Bck", "Backup_ACL"}},
    {"Run Before/After Operations", {"Bck_Run_Before", "Bck_Run_After", "Res_Run_Before",
                                     "Res_Run_After"}},
    {"Virus", {"Virus_Enabled", "Virus_Action"}},
    {"Email", {"Email_Send_To", "Email_Sender", "Email_Send_CC", "Email_Sender_Name",
               "Email_User_Nm", password_key, "SMTP_Host", "SMTP_Auth", "Email_Subject",
               "Email_Attachment", "Retries", "Timeout_Interval", "Email_Backup_Log",
               "Email_Restore_Log"}},
    {"Wizard", {"Start_Wiz_Mode", "Wiz_Defa_Bck_Dest_Path", "Wiz_Defa_Bck_Dest_Path_Disk",
                "Wiz_Defa_Bck_Dest_Type"}},
    {"Misc", {"Bck_Display_Calc", "Rst_Display_Calc"}},
};

void put(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append("=").append(value).append(line_end);
}

void put_field(std::string& out, const char* key, const OptionsRecord& from) {
  const std::string_view name = key;
  if (name == extensions_key) {
    // An empty list still writes its key, with a blank value that the reader skips; otherwise the
    // same key is repeated, one line for an entry.
    if (from.Excl_Exts.empty()) put(out, key, "");
    for (const std::string& entry : from.Excl_Exts) put(out, key, entry);
  } else if (name == password_key) {
    put(out, key, digit_code(from.Email_Passwd, digit_form::three_digit_form));
  } else if (const option_field* f = find_option_field(name); f && f->number) {
    put(out, key, std::to_string(from.*f->number));
  } else if (f) {
    const std::string& text = from.*f->text;
    put(out, key, name == restore_location_key && text.empty() ? empty_restore_location : text);
  }
}

// The C library's decimal conversion: leading blanks, a sign, digits up to the first other
// character; 0 without digits. Kept within an int.
int decimal_value(const std::string& text) {
  errno = 0;
  // "12abc" gives 12, and "3000000000" gives 2147483647, because the long is limited before it is
  // narrowed.
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

void take_value(OptionsRecord& options, const std::string& key, const std::string& value) {
  if (key == extensions_key) {
    // The key may come many times and its entries add up, so read_job_options_text has to empty
    // the list beforehand.
    options.Excl_Exts.push_back(value);
  } else if (key == password_key) {
    // A value that is no three-digit code is no password of ours; the record keeps its own.
    if (auto text = decode_three_digits(value)) options.Email_Passwd = *text;
  } else if (key == dr_alias_key) {
    // The writer's table has no such key: it is taken on reading only, as another name for Dr_Bck.
    options.Dr_Bck = decimal_value(value);
  } else if (const option_field* f = find_option_field(key);
             f && (f->ini == ini_use::read_write || f->ini == ini_use::read_only)) {
    if (f->number)
      options.*f->number = decimal_value(value);
    else
      options.*f->text = value;
  }
}

}  // namespace

std::string options_file_path(std::string_view job_path) {
  const size_t step = job_path.find_last_of("\\/");
  const size_t dot = job_path.rfind('.');
  // A dot counts only after the last separator: "c:\jobs\my.job" gives "c:\jobs\my.ini", but in
  // "a.b\job" the dot belongs to the folder and the result is "a.b\job.ini".
  const bool has_extension = dot != std::string_view::npos &&
                             (step == std::string_view::npos || dot > step);
  return std::string(job_path.substr(0, has_extension ? dot : job_path.size())) + ".ini";
}

std::string job_options_ini_text(const OptionsRecord& options, const OptionsRecord& mail) {
  std::string out;
  for (const ini_section& section : sections) {
    // The first section is known by its address, so the loop must take the table's entries by
    // reference, not by copy.
    if (&section != &sections[0]) out += line_end;
    out.append("[").append(section.name).append("]").append(line_end);
    const OptionsRecord& from = std::string_view(section.name) == "Email" ? mail : options;
    for (const char* key : section.keys) put_field(out, key, from);
  }
  return out;
}

write_result WriteJobOptionsIni(const OptionsRecord& options, const OptionsRecord& mail,
                                std::string_view ini_path, const DeviceSettingsTable& devices) {
  const write_result r = write_private_file(ini_path, job_options_ini_text(options, mail));
  if (r != write_result::written) return r;
  // When this second write fails, the option file written above stays.
  return SaveDeviceInfo(std::string(ini_path) + device_file_suffix, devices);
}

void read_job_options_text(std::string_view text, OptionsRecord& options) {
  options.Excl_Exts.clear();
  options.IniKeys.clear();
  for (const std::string& line : split_text_lines(text)) {
    const size_t equals = line.find('=');
    // Section headings drop out here as lines without "=", so a key is taken under whatever
    // heading it stands.
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    // Noted before the value is looked at, so a key with a blank value is listed too.
    options.IniKeys.push_back(key);
    if (value.empty() || value == " ") continue;
    take_value(options, key, value);
  }
  // Left until the last line is in, as the mail settings are spread over several lines.
  options.EmailComplete = CheckEmailSettings(options);
}

bool ReadJobOptionsIni(OptionsRecord& options, std::string_view job_path,
                       DeviceSettingsTable& devices) {
  const std::string ini = options_file_path(job_path);
  std::string text;
  // The text is read whole first, because read_job_options_text empties lists at once and a failed
  // read must leave the record alone.
  if (!read_whole_file(ini, text)) return false;
  read_job_options_text(text, options);
  // The outcome of this load is not passed on: true speaks for the option file alone.
  LoadDeviceInfo(ini + device_file_suffix, devices);
  return true;
}

}  // namespace qr::desktop
