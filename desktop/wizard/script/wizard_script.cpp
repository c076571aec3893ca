/*
 * Turns the wizard's collected choices into a saved backup job. WriteWizardJobScript records the
 * destination in both option records, has wizard_script_text build the whole document in memory,
 * then writes the script, the options file and the selection list in that order, removing the
 * script again when a later write fails. The text builder picks a type word and URL scheme from
 * the device kind, finds that device's settings record, and passes both to small helpers that
 * append one element each. The text must be built before the options file is written, because
 * building it fills the mail subject into the job options record.
 */
#include "desktop/wizard/script/wizard_script.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "desktop/app/desktop_texts.h"
#include "desktop/app/job_options_ini.h"
#include "desktop/app/script_values.h"
#include "desktop/app/selection_list.h"
#include "desktop/wizard/script/wizard_script_texts.h"

namespace qr::desktop {
namespace {

// Comparing the sizes first keeps the call inside both views, which need not end in a NUL. "tape0"
// matches "Tape0" but not "Tape01".
bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A view shorter than `n` never matches, so with n = 2 a destination of "C" finds no device.
bool same_start(std::string_view a, std::string_view b, size_t n) {
  return a.size() >= n && b.size() >= n && ::strncasecmp(a.data(), b.data(), n) == 0;
}

// Bounds the record's own count to 0..32: a loop over it does nothing on a negative count and
// stops after index 31 on a larger one.
int device_count(const _QR_DEVICES& devices) {
  return std::clamp(int(devices.numdevices), 0, 32);
}

std::string device_name(const _QR_DEVICES& devices, int i) { return field_text(devices.name[i]); }

// The first match wins when two devices share a name. The index returned also picks the device's
// record in the settings table.
std::optional<int> device_named(const _QR_DEVICES& devices, std::string_view name) {
  for (int i = 0; i < device_count(devices); ++i)
    if (same_text(device_name(devices, i), name)) return i;
  return std::nullopt;
}

// The three words device_words gives for disc kinds, compared with exact case.
bool is_disc(std::string_view word) { return word == "CD" || word == "DVD" || word == "CD/DVD"; }

// The device settings record the job's operations element takes, if any.
std::optional<int> settings_index(const wizard_script_job& job, std::string_view word,
                                  const _QR_DEVICES& devices) {
  // These kinds are matched by drive, not by device name: the destination "C:\sets\a.qk7" gives
  // "C:", which finds the first device whose name starts that way, such as "C: fixed".
  if (word == "Removable" || word == "Disk" || word == "Changer") {
    for (int i = 0; i < device_count(devices); ++i)
      if (same_start(device_name(devices, i), job.destination, 2)) return i;
    return std::nullopt;
  }
  if (is_disc(word)) return device_named(devices, job.device_name);
  // A tape ends here without a record, since device_info looks its settings up itself.
  return std::nullopt;
}

char yes_no(bool on) { return on ? 'Y' : 'N'; }

// asctime of the local time, without its line end.
std::string start_text(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  // asctime_r needs room for at least 26 characters.
  char buffer[64];
  // On a null result the mail subject simply ends after the job name and a space.
  if (::asctime_r(&local, buffer) == nullptr) return "";
  std::string text = buffer;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Extensions of the excluded-extension list, each cut before its description and ended ";".
std::string extension_text(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) {
    // The last underscore is the cut, so "a_b_text" keeps "a_b", and an entry without one is kept
    // whole. The entries "tmp_Temporary" and "bak" give "tmp;bak;".
    const size_t cut = entry.rfind('_');
    text += entry.substr(0, cut == std::string::npos ? entry.size() : cut);
    text += ';';
  }
  return text;
}

// Writes the element only when at least one filter is on, and each attribute only when its own
// option is set. Excluding hidden and system files but not read-only ones gives fil_type="HS".
void filters(script_text& s, const OptionsRecord& o) {
  std::string letters;
  if (o.Excl_Hidden != 0) letters += 'H';
  if (o.Excl_Readonly != 0) letters += 'R';
  if (o.Excl_System != 0) letters += 'S';
  const std::string extensions = extension_text(o.Excl_Exts);
  if (o.Incl_Defa_Filter == 0 && o.Excl_Defa_Filter == 0 && letters.empty() && extensions.empty())
    return;
  s.raw("<filterlist");
  if (!letters.empty()) s.attribute("fil_type", letters);
  if (!extensions.empty()) s.attribute("fil_exts", extensions);
  if (o.Excl_Defa_Filter != 0) s.raw(" fil_defa=\"1\"");
  if (o.Incl_Defa_Filter != 0) s.raw(" incl_fil=\"1\"");
  s.line("></filterlist>");
}

// Only disk and disc jobs get an operations element. "Tape", "Removable" and "Changer" match no
// branch, nor does a disc without a settings record, and nothing is written for them.
void operations(script_text& s, std::string_view word, const DeviceSettings* record,
                const ScriptValues& values) {
  // A disk job whose drive matched no device still gets the element, with zero sizes and no eject
  // attribute.
  if (word == "Disk" && record == nullptr) {
    s.raw("<operations devtype=\"Disk\" chunk=\"0\" free=\"0\"")
        .attribute("compress_files", std::string(1, values.compress))
        .line("></operations>");
  } else if (word == "Disk") {
    s.raw("<operations devtype=\"Disk\" chunk=\"").signed_number(record->chunk_mb)
        .raw("\" free=\"").signed_number(record->free_mb).raw("\"")
        .attribute("compress_files", std::string(1, values.compress))
        .attribute("eject", std::string(1, values.eject_backup)).line("></operations>");
  } else if (is_disc(word) && record != nullptr) {
    s.raw("<operations").attribute("devtype", word);
    s.raw(" erase=\"").signed_number(record->erase_mode).raw("\" burnproof=\"")
        .signed_number(record->underrun).raw("\" speed=\"").signed_number(record->speed)
        .raw("\" test=\"").signed_number(record->test_write).raw("\" close_disc=\"")
        .signed_number(record->close_disc).raw("\"")
        .attribute("compress_files", std::string(1, values.compress));
    const std::string temp = field_text(record->temp_folder);
    if (!temp.empty()) s.attribute("tempdir", temp);
    // For discs the eject choice comes from the device's own record; the disk branch above takes
    // it from the script values.
    s.attribute("eject", std::string(1, yes_no(record->eject != 0))).line("></operations>");
  }
}

// A tape is identified by the address from the device list, with its shown name going into
// dispname. Other kinds put the device name itself into devname, and get no element at all when
// that name is empty.
void device_info(script_text& s, std::string_view word, const wizard_script_job& job,
                 const wizard_script_context& c, const DeviceSettings* record) {
  if (word == "Tape") {
    // A drive gone from the device list leaves its address empty: the engine then refuses
    // the job with its own message rather than writing to some other drive.
    const std::optional<int> tape = device_named(c.devices, job.device_name);
    // The index is checked against the table as well, so a listed tape without a record leaves
    // `settings` null.
    const DeviceSettings* settings =
        tape && size_t(*tape) < c.device_settings.size() ? &c.device_settings[*tape] : nullptr;
    // Reads one flag through a member pointer; with no record the answer is "N".
    const auto byte = [&](uint8_t DeviceSettings::*field) {
      return std::string(1, yes_no(settings != nullptr && settings->*field != 0));
    };
    // A disaster-recovery job writes append as "N" whatever the stored setting says. The flags
    // come from `settings`, because `record` is null for a tape.
    s.raw("<devinfo type=\"Tape\"")
        .attribute("devname", tape ? field_text(c.devices.filesys[*tape]) : std::string())
        .attribute("dispname", job.device_name)
        .attribute("append", job.operation == wizard_dr_backup ? "N" : byte(&DeviceSettings::append))
        .attribute("autoformat", byte(&DeviceSettings::auto_format))
        .attribute("eject", byte(&DeviceSettings::eject))
        .attribute("retension", byte(&DeviceSettings::retension)).line("></devinfo>");
    return;
  }
  if (job.device_name.empty()) return;
  s.raw("<devinfo").attribute("type", word).attribute("devname", job.device_name);
  if (is_disc(word))
    s.attribute("dispname", job.device_name)
        .attribute("timeout", record != nullptr ? field_text(record->timeout) : std::string());
  s.line(" ></devinfo>");
}

// `cc` is the one attribute tested for being empty before it is written. The subject is passed in
// ready made, so the caller must have built it first.
void mail(script_text& s, const OptionsRecord& o, const ScriptValues& values,
          const std::string& subject) {
  s.raw("<mailinfo").attribute("email", std::string(1, values.email_backup_log))
      .attribute("from", o.Email_Sender).attribute("send_name", o.Email_Sender_Name)
      .attribute("to", o.Email_Send_To);
  if (!o.Email_Send_CC.empty()) s.attribute("cc", o.Email_Send_CC);
  s.attribute("smtp_host", o.SMTP_Host).raw(" smtp_auth=\"").signed_number(o.SMTP_Auth)
      .raw("\"").attribute("usernm", o.Email_User_Nm).attribute("passwd", o.Email_Passwd)
      .attribute("send_subject", subject).raw(" retries=\"").signed_number(o.Retries)
      .raw("\" time_int=\"").signed_number(o.Timeout_Interval).line("\"></mailinfo>");
}

void path_nodes(script_text& s, const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    s.raw("<node checked=\"x\">").value(path).raw(script_eol).line("</node>");
}

}  // namespace

// The disc kinds share one scheme and differ only in their type word. A kind without a case of its
// own is treated as a plain disk.
wizard_device_words device_words(int kind) {
  switch (kind) {
    case device_removable: return {"Removable", "disk://"};
    case device_tape: return {"Tape", "tape://"};
    case device_changer: return {"Changer", "changer://"};
    case device_cd: return {"CD", "disc://"};
    case device_dvd: return {"DVD", "disc://"};
    case device_cd_dvd: return {"CD/DVD", "disc://"};
    default: return {"Disk", "disk://"};
  }
}

// Only the removable kind is looked into; other kinds return unchanged. For "R:\sets\a.qk7" the
// search is for "R:" anywhere in an entry's text, and the first hit gives its value.
int remembered_kind(const wizard_script_job& job, const std::vector<CItemInfo>& disk_devices) {
  if (job.device_kind != device_removable) return job.device_kind;
  if (HasLeadingBackslash(job.destination)) return device_disk_other;
  const std::string drive = job.destination.substr(0, 2);
  for (const CItemInfo& entry : disk_devices)
    if (entry.text.find(drive) != std::string::npos) return entry.value;
  return device_disk;
}

// Appends the elements in document order and changes its arguments on the way: the mail subject in
// the job options, and on the disaster-recovery road the job's exclusions.
std::string wizard_script_text(wizard_script_job& job, wizard_script_context& c) {
  const OptionsRecord& o = c.defaults;
  const wizard_device_words words = device_words(job.device_kind);
  const std::string_view word = words.type_word;
  const std::optional<int> index = settings_index(job, word, c.devices);
  // `record` stays null when no device matched or the index lies outside the table; the helpers
  // have to accept that.
  const DeviceSettings* record =
      index && size_t(*index) < c.device_settings.size() ? &c.device_settings[*index] : nullptr;
  const bool dr = job.operation == wizard_dr_backup;
  // This word is both the operation attribute and the name of the tag around the settings, so the
  // opening and closing tags below must both use it.
  const char* operation = job.verify != 0 ? "backupverify" : "backup";

  ScriptValues values;
  // Runs before the override below so that the job's own compression choice has the last word.
  PrepareScriptValues(o, true, values);
  // What the options page showed is what the job does.
  values.compress = yes_no(job.compress != 0);
  // Must be set before mail() is called, which takes it from here. For the job "Weekly" the title
  // is followed by " Log for Backup Job:  Weekly " and the start time.
  c.job_options.Email_Subject = std::string(app_title) + wizard_text(wizard_text_id::log_subject) +
                                job.job_name + " " + start_text(c.now);

  script_text s;
  s.line("<?xml version=\"1.0\"?>").line("<dataset>");
  s.raw("<bkpscript").attribute("name", job.job_name).attribute("type", values.backup_type)
      .attribute("operation", operation).raw(" bkp_acl=\"").signed_number(job.backup_acl)
      .raw("\" partial_bck=\"").signed_number(o.Partial_Bck).raw("\" dr_bck=\"")
      .signed_number(dr ? 1 : 0).line("\"></bkpscript>");
  // The element is written even when neither command is set.
  s.raw("<custom");
  if (!o.Bck_Run_Before.empty()) s.attribute("before", o.Bck_Run_Before);
  if (!o.Bck_Run_After.empty()) s.attribute("after", o.Bck_Run_After);
  s.line("></custom>");
  s.line("<settings>").raw("<").raw(operation).line(">");
  filters(s, o);
  if (o.Backup_Encrypt_Files != 0)
    s.raw("<encryption").attribute("enable", std::string(1, values.encrypt))
        .attribute("keyval", values.key).line("></encryption>");
  // `virus_scan` decides whether the element appears, `virus_enable` only its enable attribute, so
  // an element saying "N" is possible.
  if (job.virus_scan != 0)
    s.raw("<virus").attribute("enable", std::string(1, yes_no(job.virus_enable == 'Y')))
        .attribute("action", job.virus_action).line("></virus>");
  operations(s, word, record, values);
  device_info(s, word, job, c, record);
  s.raw("<logging log_write_opt=\"").signed_number(values.log_write_opt)
      .raw("\" log_notify_opt=\"").signed_number(values.log_notify_opt).raw("\" print_log=\"")
      .signed_number(c.job_options.Print_Log).line("\"></logging>");
  // Needs both the completion mail option and log writing; with either off there is no mail
  // element.
  if (o.EmailComplete && o.Log_Write_Opt != 0) mail(s, o, values, c.job_options.Email_Subject);
  s.line("<destination>").raw("<writedevice>").value(std::string(words.scheme) + job.destination)
      .raw(script_eol).line("</writedevice>");
  s.line("</destination>").raw("</").raw(operation).line(">").line("</settings>");

  // The two special names are taken out of the inclusions and turned into flags, so each yields
  // one abstraction however often it is listed, and no node. "C:" and "System State" give one node
  // and one abstraction.
  bool system_state = dr, database = dr;
  std::vector<std::string> nodes;
  for (const std::string& path : job.inclusions) {
    if (path == wizard_text(wizard_text_id::system_state)) system_state = true;
    else if (path == wizard_text(wizard_text_id::program_database)) database = true;
    else nodes.push_back(path);
  }
  s.line("<inclusions>Include:").line("<path>");
  path_nodes(s, nodes);
  s.line("</path>").line("</inclusions>");

  if (dr)
    std::erase_if(job.exclusions, [&](const std::string& path) {
      // The comparison is exact, so both folders in the context must be spelled as the exclusions
      // spell them.
      return path == c.dr_windows_folder || path == c.program_folder;
    });
  // Drops repeats but keeps the order of first appearance: a, b, a becomes a, b.
  std::vector<std::string> once;
  for (const std::string& path : job.exclusions)
    if (std::find(once.begin(), once.end(), path) == once.end()) once.push_back(path);
  // Without exclusions the whole block is left out, unlike the inclusions block, which is written
  // even when it holds no node.
  if (!once.empty()) {
    s.line("<exclusions>Exclude:").line("<path>");
    path_nodes(s, once);
    s.line("</path>").line("</exclusions>");
  }
  if (system_state || database) {
    s.line("<abstractionlist>");
    if (system_state)
      s.raw("<abstraction icon=\"sysstate\" pkg=\"sysstate://System State\">System State")
          .raw(script_eol).line("</abstraction>");
    if (database)
      s.raw("<abstraction icon=\"database\" pkg=\"database://Program Database\">Program Database")
          .raw(script_eol).line("</abstraction>");
    s.line("</abstractionlist>");
  }
  s.line("</dataset>");
  return std::move(s.str());
}

wizard_write_result WriteWizardJobScript(wizard_script_job& job, wizard_script_context& c) {
  const int kind = remembered_kind(job, c.disk_devices);
  // Comes before the restore check, so a restore changes the remembered destination in both
  // records too, though it writes no file.
  for (OptionsRecord* record : {&c.job_options, &c.defaults}) {
    record->Wiz_Defa_Bck_Dest_Path = job.destination;
    record->Wiz_Defa_Bck_Dest_Type = kind;
  }
  wizard_write_result out;
  // Returns result -1 with message 0; the zero message is what tells this apart from a failed
  // write.
  if (job.operation == wizard_restore) return out;

  const std::string text = wizard_script_text(job, c);
  const auto failed = [&](write_result result, std::string_view path) {
    out.message = wizard_text_id::cannot_create_job;
    out.detail = write_failure_text(result, path);
    return out;
  };
  // No side file exists yet at this point, so a failure here has nothing to take back.
  write_result result = write_private_file(job.script_path, text);
  if (result != write_result::written) return failed(result, job.script_path);

  // The side files are part of the job: without them the job is not saved, and its script
  // goes again so that no half job is listed.
  const std::string ini = options_file_path(job.script_path);
  const std::string selection = job.script_path + selection_list_suffix;
  result = WriteJobOptionsIni(c.defaults, c.job_options, ini, c.device_settings);
  // Remembers which of the two writes failed, so that the detail names the right file. The
  // selection list is tried only after the options file succeeded.
  const bool options_written = result == write_result::written;
  if (options_written) result = SaveSelectionList(job.script_path, job.selection_lines);
  if (result != write_result::written) {
    std::remove(host_path_of(job.script_path).c_str());
    return failed(result, options_written ? selection : ini);
  }
  // Reached only after every write above reported success; until then the result stays at -1.
  out.result = 0;
  return out;
}

}  // namespace qr::desktop
