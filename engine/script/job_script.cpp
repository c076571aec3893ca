/*
 * Turns one job request into job parameters, mail settings and device texts. parse_job_script
 * first splits off the activities that run without a script; for the others it checks the job key,
 * loads the XML, decodes its references and indexes its elements by name in a script_tree. The
 * header, the commands and the device are read first, then read_job_sections takes the remaining
 * elements in turn. The section readers share params, and many fields change only when the script
 * gives a value, so the caller's reset values act as defaults. Order matters, since later readers
 * use fields that earlier ones filled.
 */
#include "engine/script/job_script.h"

#include <algorithm>

#include "engine/script/script_check.h"
#include "engine/script/script_file.h"
#include "engine/script/script_sections.h"
#include "engine/script/script_values.h"
#include "engine/script/selection_walk.h"
#include "engine/script/text_compare.h"
#include "foundation/job_key.h"
#include "foundation/job_log.h"
#include "foundation/path_names.h"
#include "foundation/results.h"
#include "foundation/xml_doc.h"
#include "foundation/xml_element_index.h"
#include "foundation/xml_search.h"

namespace qr::engine {

namespace {

// The job script's tree, and the elements the reader looks up in it: the first element of
// each name in find_element's search, wherever it stands, all gathered in one walk.
class script_tree {
 public:
  // The nodes found belong to the document, so it must outlive each use of them.
  explicit script_tree(xml_doc& document) : index_(document.root()) {}
  // Null when the script has no element of that name; an optional section is skipped on it.
  xml_node* find(const char* name) const { return index_.find(name); }

 private:
  xml_element_index index_;
};

// A missing attribute and an empty one count alike as not given.
bool has(xml_node& node, const char* attribute) { return !attribute_bytes(node, attribute).empty(); }

// Integer attributes: an empty or missing one leaves the field as the reset set it.
void read_int(xml_node& node, const char* attribute, int& field) {
  // A text that is not empty but has no leading number still sets the field, to 0.
  const std::string value = attribute_bytes(node, attribute);
  if (!value.empty()) field = decimal_int(value);
}

// Runs before the device and the sections: read_device needs dr_bck, and read_abstractions needs
// operation_text.
void read_script_header(xml_node& script, job_params& params) {
  params.operation_text = attribute_text(script, "operation");
  read_int(script, "type", params.backup_type);
  if (has(script, "name")) params.set_name = attribute_text(script, "name");
  read_int(script, "bkp_acl", params.bkp_acl);
  read_int(script, "partial_bck", params.partial_bck);
  read_int(script, "dr_bck", params.dr_bck);
  if (has(script, "time")) params.time = decimal_uint32(attribute_bytes(script, "time"));
  if (has(script, "fcnt")) params.fcnt = decimal_int64(attribute_bytes(script, "fcnt"));
  if (has(script, "bcnt")) params.bcnt = decimal_int64(attribute_bytes(script, "bcnt"));
  if (params.dr_bck != 0) log_line("[Backup set is Disaster Recovery compatible]\n");
}

// A command line taken whole as the program to start, hence enclosed in double quotes.
void read_command(xml_node& custom, const char* attribute, unistr& command) {
  const unistr value = attribute_text(custom, attribute);
  if (!value.empty()) command = unistr(unistr("\""), value, unistr("\""));
}

// With base "D:\tmp" and key "0012abcd" this gives "D:\tmp\Buffered\0012abcd". The key has passed
// is_job_key by then, so it adds exactly one folder level.
unistr buffer_folder(const unistr& base, const std::string& job_key) {
  return unistr(base, unistr("\\Buffered\\"), unistr(job_key.c_str()));
}

void read_operations(xml_node& operations, const std::string& job_key, job_params& params) {
  const unistr temp = attribute_text(operations, "tempdir");
  // Replaces the default under the service's home folder that parse_job_script sets just before
  // the sections are read.
  if (!temp.empty()) params.temp_dir = buffer_folder(temp, job_key);
  read_int(operations, "burnproof", params.burnproof);
  read_int(operations, "speed", params.speed);
  read_int(operations, "test", params.test_write);
  read_int(operations, "erase", params.erase);
  read_int(operations, "close_disc", params.close_disc);
  // Assigned without a test, so a missing attribute empties the field, unlike the integers around
  // it.
  params.eject = attribute_text(operations, "eject");
  read_int(operations, "chunk", params.chunk);
  read_int(operations, "free", params.free);
  const std::string compress = attribute_bytes(operations, "compress_files");
  if (!compress.empty()) params.compress_files = compress == "Y";
}

// `enable` carries two choices. "Y" scans and lets `action` decide about infected files; "skip"
// leaves scanning off but sets skip_infected; another text, such as "N", clears both. An empty one
// changes neither.
void read_virus(xml_node& virus, job_script_services& services, job_params& params) {
  const std::string enable = attribute_bytes(virus, "enable");
  if (enable.empty()) return;
  params.virus_scan = enable == "Y";
  if (params.virus_scan) {
    if (services.load_antivirus()) {
      log_line("Antivirus: loaded.\n");
    } else {
      log_level_line(log_level_warning, "Antivirus: missing modules.\n");
    }
  }
  params.skip_infected = enable == "skip";
  // With scanning on, the desktop's choice for infected files ("skip" or "ignore") decides.
  if (params.virus_scan) params.skip_infected = attribute_bytes(virus, "action") == "skip";
}

void read_logging(xml_node& logging, job_params& params) {
  read_int(logging, "log_write_opt", params.log_write_opt);
  read_int(logging, "print_log", params.print_log);
  read_int(logging, "log_notify_opt", params.log_notify_opt);
}

// Serves full job scripts and also read_import_key, which takes nothing but this section from its
// script.
void read_encryption(xml_node& encryption, job_params& params) {
  const std::string enable = attribute_bytes(encryption, "enable");
  if (!enable.empty()) params.encrypt = enable == "Y";
  if (has(encryption, "keyval")) params.keyval = attribute_text(encryption, "keyval");
}

void read_inclusions(xml_node& inclusions, job_params& params) {
  read_int(inclusions, "nfiles", params.nfiles);
  if (has(inclusions, "tot")) params.tot = decimal_int64(attribute_bytes(inclusions, "tot"));
  if (xml_node* paths = find_child_element(&inclusions, "path")) {
    collect_checked_paths(*paths, path_list::inclusions, params);
  }
  // A start_seq still at -1 once the paths are collected becomes 1; another value is kept.
  if (params.start_seq == -1) params.start_seq = 1;
  std::sort(params.inclusions.begin(), params.inclusions.end());
}

void read_exclusions(xml_node& exclusions, job_params& params) {
  if (xml_node* paths = find_child_element(&exclusions, "path")) {
    collect_checked_paths(*paths, path_list::exclusions, params);
  }
}

void read_abstractions(xml_node& list, const unistr& rundir, job_script_services& services,
                       job_params& params) {
  // The job table has to be open during the walk, because plug-ins may consult it while they
  // describe their items. A return added between the open and the close would leave it open.
  services.open_backup_table(unistr(rundir, unistr("\\Data")).str());
  const bool backup = begins_with_folded(params.operation_text.view(), u"backup");
  walk_plugin_selection(list, services, backup, params);
  services.close_backup_table();
}

// A text that begins with a bundle tag ("$raw$") and a scheme names its item by the part
// after "://".
std::string alternate_path(const unistr& text) {
  std::string path = text.str();
  if (path.size() > 1 && path[0] == '$') {
    const size_t tag_end = path.find('$', 1);
    const size_t scheme_end =
        tag_end == std::string::npos ? std::string::npos : path.find("://", tag_end + 1);
    if (scheme_end != std::string::npos) path.erase(0, scheme_end + 3);
  }
  return path;
}

void read_restore(xml_node& restore, job_params& params) {
  // An action other than these three leaves exist_action as it was.
  const std::string action = attribute_bytes(restore, "exist_action");
  if (action == "norepl") params.exist_action = exist_never_replace;
  if (action == "ifolder") params.exist_action = exist_replace_older;
  if (action == "always") params.exist_action = exist_always_replace;
  read_int(restore, "restore_acl", params.restore_acl);
}

// The sections after the device, in the order their values depend on each other.
void read_job_sections(const script_tree& tree, const job_script_request& request,
                       job_script_services& services, job_params& params,
                       mail_settings& mail) {
  // Has to precede the comparison of temp_dir that parse_job_script makes afterwards, since
  // `tempdir` is read here.
  if (xml_node* node = tree.find("operations")) read_operations(*node, request.job_key, params);
  if (xml_node* node = tree.find("virus")) read_virus(*node, services, params);
  if (xml_node* node = tree.find("logging")) read_logging(*node, params);
  if (xml_node* node = tree.find("encryption")) read_encryption(*node, params);
  if (xml_node* node = tree.find("inclusions")) read_inclusions(*node, params);
  if (xml_node* node = tree.find("exclusions")) read_exclusions(*node, params);
  if (xml_node* node = tree.find("abstractionlist")) {
    read_abstractions(*node, request.rundir, services, params);
  }
  // Called even without a `mailinfo`, because a null element is what clears send_mail. It must
  // follow the logging section: a log_write_opt of 0 turns the mail off.
  read_mail_info(tree.find("mailinfo"), params.log_write_opt, mail);
  if (xml_node* node = tree.find("filterlist")) read_filter_list(*node, params);
  if (xml_node* node = tree.find("indexfile"))
    params.set_key = set_key_of_index_path(node->text().str());
  xml_node* alternate = tree.find("altpath");
  // Set in both cases, so a script without `altpath` clears an earlier value.
  params.alt_path = alternate ? alternate_path(alternate->text()) : std::string();
  if (xml_node* node = tree.find("restore")) read_restore(*node, params);
}

// The key of an enciphered set an import reads comes in a script handed over with the import,
// which says nothing else of it; an import with no script reads a set that needs no key.
void read_import_key(const job_script_request& request, job_params& params) {
  if (request.xmlfile.empty()) return;
  xml_doc document;
  document.set_limits(job_script_limits);
  // A script that cannot be loaded ends the reading without a message, and the encryption fields
  // stay as they were.
  if (load_job_script(request.xmlfile, request.job_key, document) != result_ok) return;
  decode_script_references(document.root());
  const script_tree tree(document);
  if (xml_node* encryption = tree.find("encryption")) read_encryption(*encryption, params);
}

}  // namespace

// For "C:\idx\0012abcd.xml" followed by a line end, the tail is trimmed, the folder cut off and
// ".xml" removed, leaving "0012abcd". Leading blanks go with the folder; before a bare file name
// they stay and make the key invalid.
std::string set_key_of_index_path(const std::string& index_path) {
  const size_t end = index_path.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return {};
  const std::string path = index_path.substr(0, end + 1);
  const size_t name = path.find_last_of("\\/");
  std::string key = path.substr(name == std::string::npos ? 0 : name + 1);
  // The length test comes first because size() - 4 would wrap round for a shorter name. The
  // extension is matched in lower case only.
  if (key.size() < 4 || key.compare(key.size() - 4, 4, ".xml") != 0) return {};
  key.resize(key.size() - 4);
  return is_job_key(key, job_key_form::made) ? key : std::string();
}

int parse_job_script(const job_script_request& request, job_script_services& services,
                     job_params& params, mail_settings& mail, job_script_result& result) {
  // Cleared ahead of the branch, so both kinds of job start from false.
  params.direct_restore = false;
  if (is_scriptless_activity(request.activity)) {
    read_scriptless_activity(request, services, params);
    // Comes second, so a key given in the import's script replaces what the request's reader left
    // in those fields.
    if (equals_folded(request.activity.view(), u"import")) read_import_key(request, params);
    return job_script_ok;
  }
  // Checked before the key is used to pick the reading identity in load_job_script or to name the
  // buffer folder.
  if (!is_job_key(request.job_key, job_key_form::made)) {
    log_level_format1(log_level_error, "Job key is not valid: %s\n",
                      unistr(request.job_key.c_str()));
    return job_script_failed;
  }

  // The expanded form serves the messages only; load_job_script gets the request's own text.
  const unistr path = expand_path(request.xmlfile);
  xml_doc document;
  // Set before the load, which is the step they bound.
  document.set_limits(job_script_limits);
  const int loaded = load_job_script(request.xmlfile, request.job_key, document);
  if (loaded == result_failed) {
    log_level_format1(log_level_error, "Input file not found: %s\n", path);
    return job_script_failed;
  }
  if (loaded == result_unreadable) {
    log_level_format1(log_level_error, "Input file could not be opened: %s\n", path);
    return job_script_failed;
  }
  if (loaded == result_malformed) {
    log_level_format1(log_level_error, "Input file is malformed or exceeds limits: %s\n", path);
    return job_script_failed;
  }
  // Done once and before any value is read: a second pass would turn a written "&amp;lt;", already
  // decoded to "&lt;", into "<".
  decode_script_references(document.root());
  const script_tree tree(document);

  xml_node* script = tree.find("bkpscript");
  if (!script || !has(*script, "operation")) {
    log_level_line(log_level_error, "Operation type not specified in input file\n");
    return job_script_failed;
  }
  read_script_header(*script, params);
  if (xml_node* custom = tree.find("custom")) {
    read_command(*custom, "before", params.before_command);
    read_command(*custom, "after", params.after_command);
  }
  if (xml_node* server = tree.find("deviceserver")) result.device_server = server->text();

  xml_node* write_device = tree.find("writedevice");
  if (!write_device) {
    log_level_format1(log_level_error, "<writedevice> not found in: %s\n", path);
    return job_script_failed;
  }
  if (read_device(write_device->text(), tree.find("devinfo"), tree.find("operations"), params,
                  result) != job_script_ok) {
    return job_script_failed;
  }
  // The default has to stand before the sections are read, or it would overwrite the script's own
  // `tempdir`.
  params.temp_dir = buffer_folder(request.rundir, request.job_key);
  read_job_sections(tree, request, services, params, mail);
  // True when no `tempdir` was given, and also when the one given equals the service's home
  // folder, as both yield the same text.
  params.stage_in_program_folder =
      params.temp_dir.str() == buffer_folder(request.rundir, request.job_key).str();
  return job_script_ok;
}

}  // namespace qr::engine
