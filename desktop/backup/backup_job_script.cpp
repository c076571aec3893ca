/*
 * Turns a backup job and its options into the XML text that describes the job to the engine.
 * make_backup_script settles the device kind first, because the type word, the device URL, the
 * settings record and several later branches depend on it, and then appends the elements to one
 * string in document order. The helpers above it return finished pieces of text, so an element is
 * built by plain concatenation. The caller's records change on the way: the options take values
 * derived from the job, and the job may lose exclusions.
 */
#include "desktop/backup/backup_job_script.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "desktop/app/desktop_texts.h"
#include "desktop/app/script_values.h"
#include "foundation/xml_escape.h"

namespace qr::desktop {
namespace {

constexpr char crlf[] = "\r\n";

std::string escaped(const std::string& value) {
  unistr text(value.c_str());
  return xml_escape_value(text).utf8();
}

// An attribute as the format writes it: a blank, the name, "=" and the quoted value.
std::string attr(const char* name, const std::string& value) {
  // The leading blank lets calls be chained straight behind an element name or another attribute;
  // number("chunk", 0) gives a blank and then chunk="0".
  return std::string(" ") + name + "=\"" + escaped(value) + "\"";
}
std::string number(const char* name, int64_t value) { return attr(name, std::to_string(value)); }
std::string flag(const char* name, char value) { return attr(name, std::string(1, value)); }

char yes_no(int flag) { return flag ? 'Y' : 'N'; }

std::string filter_element(const OptionsRecord& o) {
  std::string types;
  if (o.Excl_Hidden) types += 'H';
  if (o.Excl_Readonly) types += 'R';
  if (o.Excl_System) types += 'S';
  std::string extensions;
  // An entry counts only up to its last underscore, and a semicolon closes it: "tmp_1" adds "tmp;"
  // and "a_b_2" adds "a_b;".
  for (const std::string& entry : o.Excl_Exts) {
    const size_t cut = entry.rfind('_');
    if (cut != std::string::npos) extensions += entry.substr(0, cut);
    extensions += ';';
  }
  // With nothing to filter, the empty result leaves the whole element out of the script.
  if (!o.Incl_Defa_Filter && !o.Excl_Defa_Filter && types.empty() && extensions.empty()) return {};
  std::string e = "<filterlist";
  if (!types.empty()) e += attr("fil_type", types);
  if (!extensions.empty()) e += attr("fil_exts", extensions);
  if (o.Excl_Defa_Filter) e += " fil_defa=\"1\"";
  if (o.Incl_Defa_Filter) e += " incl_fil=\"1\"";
  return e + "></filterlist>" + crlf;
}

// A tape job arrives with index -1, so its settings go into the devinfo element instead. The disk
// word is compared ignoring case, while the CD and DVD words must match exactly.
std::string operations_element(const std::string& type, int index, const DeviceSettings* record,
                               const ScriptValues& values) {
  const std::string head = "<operations" + attr("devtype", type);
  const bool disk = strcasecmp(type.c_str(), "Disk") == 0;
  // Without a settings record a disk still gets its element, with zero sizes and compression on,
  // whatever the prepared compress value says.
  if (index < 0 || record == nullptr) {
    if (!disk) return {};
    return head + " chunk=\"0\" free=\"0\" compress_files=\"Y\"></operations>" + crlf;
  }
  if (disk)
    return head + number("chunk", record->chunk_mb) + number("free", record->free_mb) +
           flag("compress_files", values.compress) + "></operations>" + crlf;
  if (type != "CD" && type != "DVD" && type != "CD/DVD") return {};
  std::string e = head + number("erase", record->erase_mode) +
                  number("burnproof", record->underrun) + number("speed", record->speed) +
                  number("test", record->test_write) + number("close_disc", record->close_disc) +
                  flag("compress_files", values.compress);
  // The temporary folder is optional: an empty field writes no attribute at all.
  const std::string temp = field_text(record->temp_folder);
  if (!temp.empty()) e += attr("tempdir", temp);
  return e + flag("eject", yes_no(record->eject)) + "></operations>" + crlf;
}

// The line break stands between the path and the closing tag, so it is part of the element's text.
// An empty list gives an empty string.
std::string node_lines(const std::vector<std::string>& paths) {
  std::string lines;
  for (const std::string& path : paths)
    lines += "<node checked=\"x\">" + escaped(path) + crlf + "</node>" + crlf;
  return lines;
}

}  // namespace

int job_device_kind(const backup_job& job, const std::vector<disk_device>& disks) {
  return job.device.kind != 0 ? job.device.kind : destination_kind(job.destination_field, disks);
}

std::string start_text(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32] = {};
  // %e pads the day to two places, which keeps the usual English form at 24 characters: "Sun Mar
  // 3 07:05:09 2024".
  std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", &local);
  return std::string(buffer).substr(0, 24);
}

backup_script make_backup_script(backup_job& job, OptionsRecord& options,
                                 const script_context& context) {
  backup_script script;
  // Stored as 0 or 1 because it is written as a number below; it also decides later about the
  // exclusions and the special items.
  options.Dr_Bck = job.dr ? 1 : 0;
  script.device_kind = job_device_kind(job, context.disks);
  options.Defa_Bck_Dest_Path = job.destination_field;
  options.Defa_Bck_Dest_Type = script.device_kind;
  const std::string type = device_type_word(script.device_kind);
  script.device_url = device_url_scheme(script.device_kind) + job.destination_path;
  // This word is used twice: as the value of the operation attribute and as the name of the
  // element that wraps everything from the filters to the destination.
  script.operation = options.Backup_Verify ? "backupverify" : "backup";

  // The device whose settings record the job takes.
  const _QR_DEVICES empty{};
  // A missing device list is replaced by an empty one, so the lookups below always have a list to
  // search.
  const _QR_DEVICES& devices = context.devices ? *context.devices : empty;
  // At most one of the two is set. index feeds operations_element and the CD devinfo, tape feeds
  // the tape devinfo, and -1 means no device was found.
  int index = -1;
  int tape = -1;
  if (script.device_kind == device_tape)
    tape = device_named(devices, job.device.text);
  else if (is_cd_kind(script.device_kind))
    index = device_named(devices, job.device.text);
  else
    index = device_of_path(devices, job.destination_path);
  // The settings table runs parallel to the device list: device 2 takes record 2. A missing table,
  // a negative index or one past the table's end gives null, and each user of the record has a
  // fallback for that.
  const auto record_of = [&](int i) -> const DeviceSettings* {
    return context.settings && i >= 0 && size_t(i) < context.settings->size()
               ? &(*context.settings)[size_t(i)]
               : nullptr;
  };

  ScriptValues values;
  PrepareScriptValues(options, true, values);
  // Kept in the options record as well as in the script: the mailinfo element below reads it back
  // from there.
  options.Email_Subject =
      std::string(app_title) + " Log for Backup Job:  " + job.name + " " + start_text(context.now);

  std::string& out = script.text;
  out = std::string("<?xml version=\"1.0\"?>") + crlf + "<dataset>" + crlf;
  out += "<bkpscript" + attr("name", job.name) + attr("type", values.backup_type) +
         attr("operation", script.operation) + number("bkp_acl", options.Backup_ACL) +
         number("partial_bck", options.Partial_Bck) + number("dr_bck", options.Dr_Bck) + " ";
  // The time attribute is written by hand without a leading blank; the blank that ends the line
  // above separates it from dr_bck.
  if (job.totals)
    out += "time=\"" + std::to_string(uint32_t(context.now)) + "\"" +
           number("fcnt", job.total_files) + number("bcnt", job.total_bytes);
  out += std::string("></bkpscript>") + crlf;

  // This element is written even when neither command is set; only its attributes are optional.
  out += "<custom";
  if (!options.Bck_Run_Before.empty()) out += attr("before", options.Bck_Run_Before);
  if (!options.Bck_Run_After.empty()) out += attr("after", options.Bck_Run_After);
  out += std::string("></custom>") + crlf;

  out += "<settings>" + std::string(crlf) + "<" + script.operation + ">" + crlf;
  out += filter_element(options);
  if (options.Backup_Encrypt_Files)
    out += "<encryption" + flag("enable", values.encrypt) + attr("keyval", values.key) +
           "></encryption>" + crlf;
  if (options.Virus_Enabled)
    out += "<virus" + flag("enable", values.virus_check) + attr("action", values.virus_action) +
           "></virus>" + crlf;
  out += operations_element(type, index, record_of(index), values);

  if (script.device_kind == device_tape) {
    const DeviceSettings* record = record_of(tape);
    // The length is bounded by the size of the field, so a name that fills it without a closing
    // NUL is still read correctly.
    const std::string filesys =
        tape >= 0 ? std::string(devices.filesys[tape],
                                strnlen(devices.filesys[tape], sizeof devices.filesys[tape]))
                  : std::string();
    // With no record, all four flags become N, because the null test comes before the field is
    // read.
    out += "<devinfo" + attr("type", type) + attr("devname", filesys) +
           attr("dispname", job.device.text) + flag("append", yes_no(record && record->append)) +
           flag("autoformat", yes_no(record && record->auto_format)) +
           flag("eject", yes_no(record && record->eject)) +
           flag("retension", yes_no(record && record->retension)) + "></devinfo>" + crlf;
  } else if (!job.device.text.empty()) {
    // A CD takes the row's text for both names, and an empty timeout when it has no record. Other
    // kinds name the device by its URL. Unlike tape, both cases need a selected device text.
    if (is_cd_kind(script.device_kind)) {
      const DeviceSettings* record = record_of(index);
      out += "<devinfo" + attr("type", type) + attr("devname", job.device.text) +
             attr("dispname", job.device.text) +
             attr("timeout", record ? field_text(record->timeout) : std::string()) +
             " ></devinfo>" + crlf;
    } else {
      out += "<devinfo" + attr("type", type) + attr("devname", script.device_url) + " ></devinfo>" +
             crlf;
    }
  }

  out += "<logging" + number("log_write_opt", values.log_write_opt) +
         number("log_notify_opt", values.log_notify_opt) + number("print_log", options.Print_Log) +
         "></logging>" + crlf;
  // Mail needs both the prepared flag and a log option other than 0. Of the addresses only CC is
  // left out when empty.
  if (values.email_backup_log == 'Y' && options.Log_Write_Opt != 0) {
    out += "<mailinfo" + flag("email", 'Y') + attr("from", options.Email_Sender) +
           attr("send_name", options.Email_Sender_Name) + attr("to", options.Email_Send_To);
    if (!options.Email_Send_CC.empty()) out += attr("cc", options.Email_Send_CC);
    out += attr("smtp_host", options.SMTP_Host) + number("smtp_auth", options.SMTP_Auth) +
           attr("usernm", options.Email_User_Nm) + attr("passwd", options.Email_Passwd) +
           attr("send_subject", options.Email_Subject) + number("retries", options.Retries) +
           number("time_int", options.Timeout_Interval) + "></mailinfo>" + crlf;
  }
  // Closes the operation element and the settings element that were opened before the filters, so
  // whatever belongs inside them must be appended above this point.
  out += "<destination>" + std::string(crlf) + "<writedevice>" + escaped(script.device_url) + crlf +
         "</writedevice>" + crlf + "</destination>" + crlf + "</" + script.operation + ">" + crlf +
         "</settings>" + crlf;

  bool system_state = false;
  bool database = false;
  std::vector<std::string> nodes;
  // The two labels stand for items, not for paths. They are taken out of the node list here and
  // written as abstraction elements further down.
  for (const std::string& path : job.inclusions) {
    if (path == system_state_label)
      system_state = true;
    else if (path == program_database_label)
      database = true;
    else
      nodes.push_back(path);
  }
  out += "<inclusions>Include:" + std::string(crlf) + "<path>" + crlf + node_lines(nodes) +
         "</path>" + crlf + "</inclusions>" + crlf;

  // Works on the caller's job, not on a copy. Whole strings are compared, so an excluded folder
  // below the Windows folder stays excluded. This must come before the empty test: if these two
  // were the only exclusions, no exclusions element is written.
  if (options.Dr_Bck)
    std::erase_if(job.exclusions, [&](const std::string& path) {
      return path == context.windows_base || path == context.program_folder;
    });
  if (!job.exclusions.empty())
    out += "<exclusions>Exclude:" + std::string(crlf) + "<path>" + crlf +
           node_lines(job.exclusions) + "</path>" + crlf + "</exclusions>" + crlf;

  // A DR job whose inclusions lack the system state gets both special items here, though the user
  // ticked neither.
  if (options.Dr_Bck && !system_state) system_state = database = true;
  if (system_state || database) {
    out += "<abstractionlist>" + std::string(crlf);
    if (system_state)
      out += "<abstraction icon=\"sysstate\" pkg=\"sysstate://System State\">System State" +
             std::string(crlf) + "</abstraction>" + crlf;
    if (database)
      out +=
          "<abstraction icon=\"database\" pkg=\"database://Program Database\">"
          "Program Database" +
          std::string(crlf) + "</abstraction>" + crlf;
    out += "</abstractionlist>" + std::string(crlf);
  }
  out += "</dataset>" + std::string(crlf);
  return script;
}

}  // namespace qr::desktop
