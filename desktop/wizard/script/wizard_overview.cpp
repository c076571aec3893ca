/*
 * Builds the texts of the wizard's overview, either from the choices made in the wizard or from a
 * saved job script. A saved script is scanned line by line for a few markers instead of being
 * parsed as XML, so the reader depends on how the script is broken into lines. Its findings are
 * then merged with the choices into the contents and options texts.
 */
#include "desktop/wizard/script/wizard_overview.h"

#include <utility>
#include <vector>

#include "desktop/app/options_record.h"
#include "desktop/app/private_file.h"
#include "desktop/backup/tree_texts.h"
#include "desktop/wizard/script/wizard_script_texts.h"

namespace qr::desktop {
namespace {

// The references the writers put in for reserved characters, back to the characters.
std::string plain_value(std::string_view text) {
  static const std::pair<std::string_view, char> references[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#10;", '\n'},
      {"&#13;", '\r'}};
  std::string out;
  // A single pass that never rereads its output: "&amp;lt;" becomes "&lt;" and not "<". An unknown
  // reference is copied as it stands.
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [reference, ch] : references)
      if (text.substr(i, reference.size()) == reference) {
        out += ch;
        i += reference.size();
        replaced = true;
        break;
      }
    if (!replaced) out += text[i++];
  }
  return out;
}

// The last step of a path, either separator.
std::string_view last_step(std::string_view path) {
  // A path without a separator comes back whole; one that ends in a separator gives an empty name.
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

script_overview read_script_overview(std::string_view text) {
  script_overview out;
  while (!text.empty()) {
    // Without a further line break, end is npos: the line takes all that remains and the loop ends
    // after it.
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (line.find("<writedevice") != std::string_view::npos) {
      const size_t slash = line.rfind('/');
      if (slash != std::string_view::npos) out.destination = plain_value(line.substr(slash + 1));
    }
    static constexpr std::string_view devtype = "<operations devtype=\"";
    if (const size_t at = line.find(devtype); at != std::string_view::npos) {
      const std::string_view rest = line.substr(at + devtype.size());
      out.device = plain_value(rest.substr(0, rest.find('"')));
      if (line.find("compress_files=\"Y") != std::string_view::npos) out.compress = true;
    }
    if (line.find("operation=\"backupverify") != std::string_view::npos) out.verify = true;
  }
  return out;
}

overview_texts make_overview(const overview_choices& c, bool first_showing) {
  overview_texts out;
  script_overview saved;
  if (c.saved_script) {
    std::string_view name = last_step(c.script_path);
    // Cuts at the last dot only: "a.b.qkp" gives "a.b".
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    out.job_name = name;
    std::string bytes;
    // If the script can't be read, saved stays empty: device and destination are blank, while the
    // job name from the path still shows.
    if (read_whole_file(c.script_path, bytes)) saved = read_script_overview(bytes);
    out.device = saved.device;
    out.destination = saved.destination;
  } else {
    out.job_name = c.job_name;
    out.device = c.device_name;
    // Otherwise only the file name shows: "E:\sets\Mine.qk7" becomes "Mine.qk7".
    const bool whole = c.device_kind == device_disk || c.device_kind == device_disk_other ||
                       (first_showing && c.device_kind == device_removable);
    out.destination = whole ? c.destination : std::string(last_step(c.destination));
  }

  // The first choice that is set wins, so the order matters; with none set, the job name filled in
  // above is used.
  if (c.manual_selection) out.contents = wizard_text(wizard_text_id::manual_selection);
  else if (c.all_of_system_drive) out.contents = wizard_text(wizard_text_id::all_of) + c.system_drive;
  else if (c.all_local_drives) out.contents = wizard_text(wizard_text_id::all_local_drives);
  // The folder the choice takes, by its path here: the user's own, which no fixed name gives.
  else if (c.my_documents)
    out.contents = wizard_text(wizard_text_id::all_of) +
                   (c.my_documents_path.empty() ? my_documents_text : c.my_documents_path);
  else out.contents = out.job_name + " " + wizard_text(wizard_text_id::script);

  std::vector<std::string> lines;
  // Verification and compression count from either source, the choices or the saved script; the
  // ACL and virus lines come from the choices alone.
  if (c.verify || saved.verify) lines.push_back(wizard_text(wizard_text_id::verify));
  if (c.backup_acl) lines.push_back(wizard_text(wizard_text_id::backup_acl));
  if (c.compress || saved.compress) lines.push_back(wizard_text(wizard_text_id::compression));
  if (c.virus_scan) {
    lines.push_back(wizard_text(wizard_text_id::virus_scan));
    lines.push_back(wizard_text(wizard_text_id::virus_action) + c.virus_action);
  }
  for (size_t i = 0; i < lines.size(); ++i) out.options += (i ? "\n" : "") + lines[i];
  return out;
}

}  // namespace qr::desktop
