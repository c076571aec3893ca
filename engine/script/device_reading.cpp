// The device a job writes to or reads from: from a script's `writedevice` and `devinfo`, or
// from the request of a job that runs without a script.

#include <string>

#include "engine/script/job_script.h"
#include "engine/script/script_sections.h"
#include "engine/script/script_values.h"
#include "engine/script/selection_walk.h"
#include "engine/script/text_compare.h"
#include "foundation/job_key.h"
#include "foundation/job_log.h"

namespace qr::engine {

namespace {

inline constexpr size_t scheme_length = 7;  // "disk://", "disc://", "tape://"

// "Y" as the first character, either case.
bool first_is_yes(const std::string& text) { return !text.empty() && (text[0] | 0x20) == 'y'; }

int read_tape_attributes(xml_node& devinfo, job_params& params, job_script_result& result) {
  const std::string append = attribute_bytes(devinfo, "append");
  if (!append.empty()) params.overwrite_media = first_is_yes(append) ? 0 : 1;
  // A disaster-recovery set must start its tape: it is found by its position.
  if (params.dr_bck != 0) params.overwrite_media = 1;
  params.autoformat = first_is_yes(attribute_bytes(devinfo, "autoformat")) ? 1 : 0;
  params.retension = first_is_yes(attribute_bytes(devinfo, "retension")) ? 1 : 0;
  const std::string record_id = attribute_bytes(devinfo, "recid");
  if (!record_id.empty()) {
    if (!is_job_key(record_id, job_key_form::record)) {
      log_level_format1(log_level_error, "Backup set record id is not valid: %s\n",
                        unistr(record_id.c_str()));
      return job_script_failed;
    }
    result.set_record_id = unistr(record_id.c_str());
    result.record_id_given = true;
  }
  params.eject = attribute_text(devinfo, "eject");
  return job_script_ok;
}

void read_disc_attributes(xml_node& devinfo, job_params& params) {
  const std::string timeout = attribute_bytes(devinfo, "timeout");
  if (!timeout.empty()) params.timeout = decimal_int(timeout);
}

// A job whose script does not describe its device (the desktop's one-path jobs, the
// command-line driver's) is still recorded with the kind of its medium and the set's place;
// nothing else of the job changes with them.
void name_undescribed_medium(const unistr& write_device, xml_node* operations,
                             job_params& params) {
  const unistr devtype = operations ? attribute_text(*operations, "devtype") : unistr();
  if (!devtype.empty())
    params.device_type = devtype;
  else if (write_device.view().starts_with(u"disk://"))
    params.device_type = unistr("Disk");
  else
    return;
  const unistr after_scheme = write_device.substr(scheme_length);
  if (equals_folded(params.device_type.view(), u"Disk")) {
    params.media_name = after_scheme;
  } else {
    // A disc's medium is named by its drive, as a described disc device's is.
    const std::u16string_view t = after_scheme.view();
    params.media_name = unistr(t.substr(0, t.find(u'\\')));
  }
}

}  // namespace

int read_device(const unistr& write_device, xml_node* devinfo, xml_node* operations,
                job_params& params, job_script_result& result) {
  params.device_url = write_device;
  const unistr name = devinfo ? attribute_text(*devinfo, "devname") : unistr();
  if (!name.empty()) params.device_name = name;
  const unistr type = devinfo ? attribute_text(*devinfo, "type") : unistr();
  if (type.empty()) {
    name_undescribed_medium(write_device, operations, params);
    return job_script_ok;
  }
  params.device_type = type;

  // T: the text after the scheme; B: T before its first backslash; A: the rest, from it on.
  const unistr after_scheme = write_device.substr(scheme_length);
  const std::u16string_view t = after_scheme.view();
  const size_t slash = t.find(u'\\');
  const unistr before_slash(t.substr(0, slash));
  const unistr from_slash(slash == std::u16string_view::npos ? std::u16string_view()
                                                            : t.substr(slash));
  const unistr drive = params.device_name.substr(0, 2);

  if (equals_folded(type.view(), u"Disk")) {
    params.media_name = after_scheme;
  } else if (equals_folded(type.view(), u"Tape")) {
    params.device_url = unistr("tape://", params.device_name);
    params.media_name = before_slash;
    params.tape_set = from_slash.substr(1);
    return read_tape_attributes(*devinfo, params, result);
  } else if (equals_folded(type.view(), u"CD")) {
    params.device_url = unistr(unistr("disc://"), drive, from_slash);
    params.media_name = before_slash;
    params.disc_path = params.device_url.substr(scheme_length);
    read_disc_attributes(*devinfo, params);
  } else if (equals_folded(type.view(), u"Removable")) {
    params.device_url = unistr(unistr("disk://"), drive, from_slash);
    params.media_name = before_slash;
  }
  return job_script_ok;
}

bool is_scriptless_activity(const unistr& activity) {
  const std::u16string_view a = activity.view();
  return equals_folded(a, u"import") || equals_folded(a, u"dr") || equals_folded(a, u"drestore");
}

namespace {

inline constexpr const char* tape_scheme = "tape://";
inline constexpr const char* scriptless_restore_items[] = {"sysstate://System State",
                                                           "database://Program Database"};

// The text after "set=" up to a line end; empty when there is no "set=".
unistr tape_set_of(const unistr& text) {
  const std::u16string_view v = text.view();
  const size_t at = v.find(u"set=");
  if (at == std::u16string_view::npos) return {};
  const std::u16string_view rest = v.substr(at + 4);
  return unistr(rest.substr(0, rest.find_first_of(u"\r\n")));
}

// The alternate restore location a request gives beside its tape set: the text without its
// "set=" line, so that the set never becomes part of a folder name.
std::string alternate_location_of(const unistr& text) {
  std::u16string v(text.view());
  const size_t at = v.find(u"set=");
  if (at != std::u16string::npos) {
    const size_t end = v.find_first_of(u"\r\n", at);
    v.erase(at, end == std::u16string::npos ? std::u16string::npos : end - at);
  }
  unistr location(v);
  location.trim("\r\n");
  return location.str();
}

// The device of a disaster-recovery restore: a tape drive, or a set file path.
void read_restore_device(const job_script_request& request, job_params& params) {
  const std::u16string_view path = request.scriptpath.view();
  if (path.starts_with(u"tape://")) {
    params.device_type = "Tape";
    params.device_name = request.scriptpath.substr(scheme_length);
    params.device_url = unistr(tape_scheme, params.device_name);
    params.media_name = "*";
    params.tape_set = tape_set_of(request.xmlfile);
  } else {
    params.device_url = request.scriptpath;
  }
}

void read_disaster_restore(job_params& params) {
  params.operation_text = "restore";
  params.dr_bck = 1;
  params.exist_action = exist_always_replace;
  params.restore_acl = 1;
}

}  // namespace

void read_scriptless_activity(const job_script_request& request, job_script_services& services,
                              job_params& params) {
  const std::u16string_view activity = request.activity.view();
  if (equals_folded(activity, u"import")) {
    params.operation_text = "rebuild";
    if (begins_with_folded(request.scriptpath.view(), u"tape://")) {
      params.device_type = "tape";
      params.device_name = request.scriptpath.substr(scheme_length);
      params.device_url = unistr(tape_scheme, params.device_name);
      params.set_counter = 1;
    } else {
      params.device_type = "disk";
      params.device_url = unistr("disk://", request.scriptpath);
    }
  } else if (equals_folded(activity, u"dr")) {
    read_disaster_restore(params);
    params.log_write_opt = default_log_write_opt;
    read_restore_device(request, params);
    for (const char* item : scriptless_restore_items) add_restore_scheme(item, services, params);
  } else {
    read_disaster_restore(params);
    params.direct_restore = true;
    read_restore_device(request, params);
    if (!request.xmlfile.empty()) params.alt_path = alternate_location_of(request.xmlfile);
  }
}

}  // namespace qr::engine
