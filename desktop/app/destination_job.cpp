/*
 * Builds the job for a command-line backup of one path and renders it as the XML script text.
 * make_destination_job derives the names and the set URL from the options and the device type
 * code, but leaves the job's device record zeroed; destination_job_script reads that record, so it
 * has to be filled in between. The script grows from the inside out: the settings lines are
 * collected first, then wrapped in their blocks. A helper that has nothing to say returns an empty
 * string, which drops its line.
 */
#include "desktop/app/destination_job.h"

#include <algorithm>

#include "control/control_records.h"
#include "desktop/app/desktop_texts.h"
#include "desktop/app/file_filters.h"
#include "foundation/xml_escape.h"
#include "platform/xbase/ascii.h"

namespace qr::desktop {
namespace {

constexpr char line_end[] = "\r\n";

// The value passes through c_str(), so it ends at its first NUL.
std::string escaped(std::string_view text) {
  unistr value{std::string(text).c_str()};
  return xml_escape_value(value).str();
}

// One element on one line: its attributes in the order they are added, each value escaped,
// and its closing tag.
class element_line {
 public:
  explicit element_line(std::string_view name) : name_(name), text_("<" + name_) {}
  element_line& attribute(std::string_view name, std::string_view value) {
    text_.append(" ").append(name).append("=\"").append(escaped(value)).append("\"");
    return *this;
  }
  element_line& attribute(std::string_view name, int value) {
    return attribute(name, std::to_string(value));
  }
  // Without this overload a char would be promoted to int and written as its code, 'Y' as 89. A
  // uint8_t field still takes the int overload and is written as a number.
  element_line& attribute(std::string_view name, char flag) {
    return attribute(name, std::string_view(&flag, 1));
  }
  // When `wanted` is false the attribute is absent from the line, which differs from being present
  // with an empty value.
  element_line& attribute_if(bool wanted, std::string_view name, std::string_view value) {
    return wanted ? attribute(name, value) : *this;
  }
  std::string line() const { return text_ + "></" + name_ + ">" + line_end; }

 private:
  // Has to stay declared before text_: members are initialised in declaration order, and text_ is
  // built from name_.
  std::string name_;
  std::string text_;
};

// An element holding lines of its own.
std::string block(std::string_view name, const std::string& content) {
  // Neither name nor content is escaped here, since content is usually markup already; callers
  // escape plain text themselves and end it with a line end. Empty content gives the opening and
  // closing tags on two successive lines.
  return "<" + std::string(name) + ">" + line_end + content + "</" + std::string(name) + ">" +
         line_end;
}

// Collects the attribute letters in the fixed order H, R, S, so hidden plus system gives "HS".
// Without any letter, pattern or default filter the whole element is left out.
std::string filter_line(const OptionsRecord& o) {
  std::string types;
  if (o.Excl_Hidden == 1) types += 'H';
  if (o.Excl_Readonly == 1) types += 'R';
  if (o.Excl_System == 1) types += 'S';
  std::string patterns;
  // Each pattern is closed by a semicolon, the last one too: "*.tmp_a" and "*.bak_b" become
  // "*.tmp;*.bak;".
  for (const std::string& entry : o.Excl_Exts) patterns += entry_pattern(entry) + ";";
  if (!o.Excl_Defa_Filter && !o.Incl_Defa_Filter && types.empty() && patterns.empty()) return {};
  return element_line("filterlist")
      .attribute_if(!types.empty(), "fil_type", types)
      .attribute_if(!patterns.empty(), "fil_exts", patterns)
      .attribute_if(o.Excl_Defa_Filter != 0, "fil_defa", "1")
      .attribute_if(o.Incl_Defa_Filter != 0, "incl_fil", "1")
      .line();
}

// The device type name decides which fields of the device record are read: chunking and free space
// for a disk, the burn settings for the three disc types. Other types, such as "Tape", get no
// operations line.
std::string operations_line(const destination_job& job, const ScriptValues& v) {
  const DeviceSettings& d = job.device;
  if (job.type_name == "Disk")
    return element_line("operations")
        .attribute("devtype", "Disk")
        .attribute("chunk", d.chunk_mb)
        .attribute("free", d.free_mb)
        .attribute("compress_files", v.compress)
        .line();
  if (job.type_name != "CD" && job.type_name != "DVD" && job.type_name != "CD/DVD") return {};
  const std::string temp = field_text(d.temp_folder);
  return element_line("operations")
      .attribute("devtype", job.type_name)
      .attribute("erase", d.erase_mode)
      .attribute("burnproof", d.underrun)
      .attribute("speed", d.speed)
      .attribute("test", d.test_write)
      .attribute("close_disc", d.close_disc)
      .attribute("compress_files", v.compress)
      .attribute_if(!temp.empty(), "tempdir", temp)
      .attribute("eject", d.eject ? "Y" : "N")
      .line();
}

// The mail line needs both usable mail settings and log writing switched on; with Log_Write_Opt at
// 0 it is omitted whatever the mail fields hold. For mail_password::left_out the passwd attribute
// itself is missing, not merely empty.
std::string mail_line(const OptionsRecord& o, const ScriptValues& v, mail_password password) {
  if (!CheckEmailSettings(o) || o.Log_Write_Opt == 0) return {};
  return element_line("mailinfo")
      .attribute("email", v.email_backup_log)
      .attribute("from", o.Email_Sender)
      .attribute("send_name", o.Email_Sender_Name)
      .attribute("to", o.Email_Send_To)
      .attribute_if(!o.Email_Send_CC.empty(), "cc", o.Email_Send_CC)
      .attribute("smtp_host", o.SMTP_Host)
      .attribute("smtp_auth", o.SMTP_Auth)
      .attribute("usernm", o.Email_User_Nm)
      .attribute_if(password == mail_password::kept, "passwd", o.Email_Passwd)
      .attribute("send_subject", o.Email_Subject)
      .attribute("retries", o.Retries)
      .attribute("time_int", o.Timeout_Interval)
      .line();
}

}  // namespace

// Both pointers refer to string literals, so the result may be kept for as long as the program
// runs. Several types share a scheme, so the type name and not the URL tells them apart.
destination_kind destination_kind_of(int type_code) {
  switch (type_code) {
    case device_removable:
      return {"Removable", "disk://"};
    case device_tape:
      return {"Tape", "tape://"};
    case device_changer:
      return {"Changer", "changer://"};
    case device_cd:
      return {"CD", "disc://"};
    case device_dvd:
      return {"DVD", "disc://"};
    case device_cd_dvd:
      return {"CD/DVD", "disc://"};
    default:
      return {"Disk", "disk://"};
  }
}

int device_for_path(const _QR_DEVICES& devices, std::string_view path) {
  if (path.size() < 2) return -1;
  // The count comes from the engine's record, so it is held within 0 to 32 before it is used as an
  // index.
  const int count = devices.numdevices < 0 ? 0 : std::min(devices.numdevices, 32);
  for (int i = 0; i < count; ++i) {
    const std::string name = field_text(devices.name[i]);
    // Comparing two characters lets "c:\data" find a device named "C:". A device whose name is
    // shorter than that is never matched.
    if (name.size() >= 2 && xbase::ascii_iequal(name.substr(0, 2), path.substr(0, 2))) return i;
  }
  return -1;
}

destination_job make_destination_job(const OptionsRecord& options, int type_code,
                                     std::string_view destination, std::string source_path) {
  destination_job job;
  job.name = std::string(app_title) + " Shell";
  job.activity = options.Backup_Verify == 1 ? "backupverify" : "backup";
  const destination_kind kind = destination_kind_of(type_code);
  job.type_name = kind.type_name;
  job.set_url = std::string(kind.scheme) + std::string(destination);
  if (!job.set_url.ends_with('\\')) job.set_url += '\\';
  job.set_url += job.name + ".qk7";
  job.source_path = std::move(source_path);
  return job;
}

std::string destination_job_script(const destination_job& job, const OptionsRecord& o,
                                   const ScriptValues& v, mail_password password) {
  std::string settings = filter_line(o);
  // Encryption and virus settings appear only when switched on with 'Y'; otherwise their elements
  // are absent, and the key is not written at all.
  if (v.encrypt == 'Y')
    settings +=
        element_line("encryption").attribute("enable", v.encrypt).attribute("keyval", v.key).line();
  if (v.virus_check == 'Y')
    settings += element_line("virus")
                    .attribute("enable", v.virus_check)
                    .attribute("action", v.virus_action)
                    .line();
  settings += operations_line(job, v);
  settings += element_line("logging")
                  .attribute("log_write_opt", v.log_write_opt)
                  .attribute("log_notify_opt", v.log_notify_opt)
                  .attribute("print_log", o.Print_Log)
                  .line();
  settings += mail_line(o, v, password);
  // The set URL is element text rather than an attribute, so it does not pass through element_line
  // and is escaped here.
  settings += block("destination", block("writedevice", escaped(job.set_url) + line_end));

  std::string script = std::string("<?xml version=\"1.0\"?>") + line_end + "<dataset>" + line_end;
  script += element_line("bkpscript")
                .attribute("name", job.name)
                .attribute("type", v.backup_type)
                .attribute("operation", job.activity)
                .attribute("bkp_acl", o.Backup_ACL)
                .attribute("partial_bck", o.Partial_Bck)
                .line();
  // Written even when neither command is set, as an element without attributes.
  script += element_line("custom")
                .attribute_if(!o.Bck_Run_Before.empty(), "before", o.Bck_Run_Before)
                .attribute_if(!o.Bck_Run_After.empty(), "after", o.Bck_Run_After)
                .line();
  // The activity doubles as an element name and goes in unescaped, so it must remain a plain word
  // such as "backup".
  script += block("settings", block(job.activity, settings));
  script += block("inclusions", std::string("Include:") + line_end +
                                    block("path", "<node checked=\"x\">" + std::string(line_end) +
                                                      escaped(job.source_path) + line_end +
                                                      "</node>" + line_end));
  script += block("abstractionlist", "");
  script += std::string("</dataset>") + line_end;
  return script;
}

}  // namespace qr::desktop
