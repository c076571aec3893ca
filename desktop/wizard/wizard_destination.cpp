#include "desktop/wizard/wizard_destination.h"

#include <strings.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "desktop/app/shared_folders.h"
#include "desktop/backup/backup_job_files.h"
#include "desktop/backup/job_save_checks.h"
#include "desktop/wizard/wizard_messages.h"

namespace qr::desktop {
namespace {

constexpr int changer_kind = device_changer;

// The text before the last backslash; the whole text when it has none.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(0, slash);
}

// The text up to and including the last backslash; empty when it has none.
std::string head_of(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string set_file(const std::string& name) { return name + set_extension; }

// The remembered disk destination as the page starts from it: the set the wizard last
// remembered, or, where it names no set (the defaults name a folder: the drive, or a member's
// own folder for sets), a set of the job's name in that folder. (The page keeps the folder of
// what it shows: a folder named alone would give the folder above it.)
std::string remembered_disk_destination(const std::string& path, const std::string& name) {
  if (path.empty() || path.find(set_extension) != std::string::npos) return path;
  return (path.ends_with('\\') ? path : path + "\\") + set_file(name);
}

// A removable or optical destination may keep its text, except when the job name itself
// holds a folder: then the destination becomes that folder.
void keep_unless_named_folder(destination_fields& page) {
  if (page.name.find('\\') == std::string::npos) return;
  page.destination = folder_of(set_file(page.name));
}

// The kind of an entry: its item data, or for item data 0 the kind `text` resolves to.
int resolved_kind(int data, const std::string& text, const std::vector<disk_device>& disks) {
  return data == 0 ? destination_kind(text, disks) : data;
}

int entry_data(const destination_fields& page) {
  return page.selected >= 0 && size_t(page.selected) < page.rows.size()
             ? page.rows[size_t(page.selected)].kind
             : no_device_kind;
}

int device_index_named(const _QR_DEVICES& devices, const std::string& name) {
  return device_named(devices, name);
}

void show_tape_settings(destination_fields& page, const destination_context& context) {
  const bool tape = page.kind == device_tape;
  const bool dr = context.operation == wizard_dr_backup;
  page.tape_controls = tape && !dr;
  page.tape_warning = tape && dr;
  page.auto_format = page.append = false;
  if (!page.tape_controls || !context.devices || !context.device_settings) return;
  const int device = device_index_named(*context.devices, page.entry_text());
  if (device < 0 || size_t(device) >= context.device_settings->size()) return;
  const DeviceSettings& settings = (*context.device_settings)[size_t(device)];
  page.auto_format = settings.auto_format != 0;
  page.append = settings.append != 0;
}

void both_records(const destination_context& context,
                  void (*set)(OptionsRecord&, const std::string&), const std::string& value) {
  for (OptionsRecord* record : {context.job_options, context.defaults})
    if (record) set(*record, value);
}

}  // namespace

std::string destination_fields::entry_text() const {
  return selected >= 0 && size_t(selected) < rows.size() ? rows[size_t(selected)].text
                                                         : std::string();
}

void fill_destination_devices(destination_fields& page, const destination_context& context) {
  const OptionsRecord& job = *context.job_options;
  const device_combo combo = fill_device_combo(*context.devices, job);
  page.rows = combo.rows;
  page.disks = combo.disks;
  page.selected = -1;
  if (page.no_devices()) {
    page.selected = 0;
    page.destination.clear();
    page.destination_enabled = page.select_enabled = false;
    page.kind = no_device_kind;
    page.tape_controls = page.tape_warning = false;
    return;
  }
  page.destination_enabled = page.select_enabled = true;
  for (size_t i = 0; i < page.rows.size(); ++i) {
    const device_row& row = page.rows[i];
    if (row.text == disk_row_text && is_disk_kind(row.kind)) continue;
    if (row.kind == job.Wiz_Defa_Bck_Dest_Type || row.text == job.Wiz_Defa_Bck_Dest_Device) {
      page.selected = int(i);
      page.destination = job.Wiz_Defa_Bck_Dest_Path;
    }
  }
  if (is_disk_kind(job.Wiz_Defa_Bck_Dest_Type) && !page.disks.empty()) {
    page.selected = int(page.rows.size()) - 1;
    page.destination = remembered_disk_destination(job.Wiz_Defa_Bck_Dest_Path, page.name);
  }
  page.kind = page.selected >= 0 ? resolved_kind(entry_data(page), page.destination, page.disks)
                                 : no_device_kind;
  destination_device_changed(page, context);
}

void destination_device_changed(destination_fields& page, const destination_context& context) {
  if (page.no_devices()) return;
  if (page.name.empty()) {
    page.destination.clear();
    return;
  }
  const int data = entry_data(page);
  int kind = data;
  if (data == 0)
    kind = page.destination == any_disk_text ? 0 : destination_kind(page.destination, page.disks);
  page.selected_kind = kind;
  if (page.selected >= 0) {
    const OptionsRecord& job = *context.job_options;
    const int remembered = job.Wiz_Defa_Bck_Dest_Type;
    const std::string any_media = std::string(any_media_text) + "\\" + set_file(page.name);
    if (is_disk_kind(kind)) {
      if (!page.destination.empty() &&
          (page.kind == device_disk || page.kind == device_disk_other)) {
        page.destination = folder_of(page.destination) + "\\" + set_file(page.name);
      } else if (is_disk_kind(job.Defa_Bck_Dest_Type)) {
        const std::string& path = job.Wiz_Defa_Bck_Dest_Path;
        page.destination = path.find(set_extension) != std::string::npos
                               ? path
                               : path + "\\" + set_file(page.name);
      } else {
        page.destination = context.program_folder + "\\" + set_file(page.name);
      }
    } else if (kind == device_tape) {
      if (page.kind != device_tape) {
        if (remembered == device_tape)
          keep_unless_named_folder(page);
        else
          page.destination = any_media;
      }
    } else if (kind == changer_kind) {
      page.destination = set_file(page.name);
    } else if (is_cd_kind(kind)) {
      if (is_cd_kind(remembered))
        keep_unless_named_folder(page);
      else
        page.destination = any_media;
    }
    page.select_enabled = kind != changer_kind;
  }
  page.kind = data == 0 ? destination_kind(page.destination, page.disks) : data;
  show_tape_settings(page, context);
}

void destination_name_changed(destination_fields& page) {
  if (page.no_devices()) return;
  page.destination = head_of(page.destination) + set_file(page.name);
}

int destination_name_left(destination_fields& page, const destination_context& context,
                          wizard_job& job) {
  if (page.name.empty()) return wizard_message::name_empty;
  job.record.job_name = page.name;
  if (page.no_devices()) return 0;
  if (!page.destination.empty()) {
    if (page.destination.size() >= 2 && page.destination[1] == ':')
      page.destination = folder_of(page.destination) + "\\" + set_file(page.name);
    return 0;
  }
  const int kind = resolved_kind(entry_data(page), page.entry_text(), page.disks);
  page.destination = kind == device_disk || kind == device_disk_other
                         ? context.program_folder + "\\" + set_file(page.name)
                         : set_file(page.name);
  return 0;
}

destination_left_result destination_left(destination_fields& page,
                                         const destination_context& context) {
  destination_left_result left;
  if (page.no_devices() || page.selected < 0) return left;
  const std::string entry = page.entry_text();
  const int kind = resolved_kind(entry_data(page), entry, page.disks);
  if (kind == device_removable)
    both_records(
        context,
        [](OptionsRecord& r, const std::string& v) {
          r.Wiz_Defa_Bck_Dest_Path = v;
          r.Wiz_Defa_Bck_Dest_Path_Disk = v;
        },
        head_of(entry) + page.destination);
  if (is_disk_kind(kind)) {
    if (page.destination.empty()) return left;
    std::string path = page.destination;
    if (path.back() == '\\' || path.back() == ':') path += page.name;
    if (!path.ends_with(set_extension)) path += set_extension;
    page.destination = path;
    left.set_path = path;
    left.disk = true;
  } else if (is_cd_kind(kind)) {
    std::string path = page.destination;
    if (path.size() > 2 && !entry.empty()) {
      if (path[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(path[0])) != entry[0]) path[0] = entry[0];
      } else {
        path = entry.substr(0, 2) + "\\" + path;
      }
    }
    if (!path.empty() && !path.ends_with(set_extension)) path += set_extension;
    left.set_path = path;
  }
  return left;
}

void remember_destination(destination_fields& page, const destination_context& context,
                          const destination_left_result& left, bool agreed, bool existed) {
  if (left.set_path.empty()) return;
  if (agreed) {
    both_records(
        context, [](OptionsRecord& r, const std::string& v) { r.Wiz_Defa_Bck_Dest_Path = v; },
        left.set_path);
    // The set is replaced when the job runs, not now: a wizard cancelled or a job that
    // fails leaves the old set where it was.
    if (existed) page.consented_overwrite = left.set_path;
  }
  if (left.disk)
    both_records(
        context, [](OptionsRecord& r, const std::string& v) { r.Wiz_Defa_Bck_Dest_Path_Disk = v; },
        left.set_path);
}

void apply_media_choice(destination_fields& page, const destination_context& context,
                        std::string location) {
  if (location.empty()) return;
  for (size_t i = 0; i < page.rows.size(); ++i)
    if (page.rows[i].text.compare(0, 2, location, 0, 2) == 0) page.selected = int(i);
  if (location.back() != '\\') location += '\\';
  const std::string full = location + set_file(page.name);
  page.destination = head_of(full);
  destination_device_changed(page, context);
  page.destination = full;
}

destination_verdict destination_next(const destination_fields& page,
                                     const destination_context& context,
                                     const std::string& jobs_folder, wizard_job& job) {
  destination_verdict verdict;
  if (page.destination.find(any_disk_text) != std::string::npos) {
    verdict.refusal = wizard_message::select_destination;
    return verdict;
  }
  job.record.job_name = page.name;
  // The name becomes a file name in the jobs folder and a value in the script: the backup
  // view's rule keeps it inside that folder and out of the script's quoting.
  save_job_facts facts;
  facts.has_inclusions = true;
  facts.destination = "-";
  facts.name = page.name;
  const save_job_verdict name_check = check_save_job(facts);
  if (name_check.refusal != 0) {
    verdict.refusal = name_check.refusal;
    verdict.focus_name = true;
    return verdict;
  }
  const std::string entry = page.entry_text();
  const int kind = resolved_kind(entry_data(page), entry, page.disks);
  job.choices.device_kind = kind;
  context.job_options->Wiz_Defa_Bck_Dest_Type = kind;
  job.record.device_text = entry;
  both_records(
      context, [](OptionsRecord& r, const std::string& v) { r.Wiz_Defa_Bck_Dest_Device = v; },
      entry);
  job.record.destination = page.destination;
  if (page.destination.empty()) {
    verdict.refusal = wizard_message::no_destination;
    verdict.focus_destination = true;
    return verdict;
  }
  std::error_code ignored;
  // Made here only where the system is not installed: on an installed system it is the
  // service's, and the job's write says when it is missing.
  prepare_shared_folder_at(jobs_folder);
  job.record.script_path = jobs_folder + page.name + job_file_extension;
  verdict.ask_overwrite = std::filesystem::exists(job.record.script_path, ignored);
  return verdict;
}

}  // namespace qr::desktop
