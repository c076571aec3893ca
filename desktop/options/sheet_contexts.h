#pragma once
// The four ways the one options sheet is opened, and what each shows: its pages in order, its
// caption, whether the note stands above the tabs, and which option record its pages edit.

#include <string>
#include <vector>

namespace qr::desktop::options {

enum class sheet_context { global_settings, backup_job, restore, device_properties };

enum class page_kind {
  backup,
  restore,
  notification,
  filters,
  encryption,
  anti_virus,
  devices,
  custom_backup_restore,  // both command pairs of the default record
  custom_backup,          // the job record's backup commands
  custom_restore,         // the job record's restore commands
  database_utilities,
  tape_settings,          // the device view's pages of one device
  cd_dvd_settings,
};

// The context mark the pages read: 0 Global Settings and device sheets, 1 backup job,
// 2 restore.
int context_mark(sheet_context context);

// Whether the sheet's pages edit the job record (the job-settings flag); the CD/DVD device
// sheet's pages edit the default device table whatever the flag says.
bool edits_job_record(sheet_context context);

// Whether the note stands above the tabs (the sheet then grows 50 pixels).
bool shows_note(sheet_context context);

// The pages, in order. The backup job sheet leaves Devices out when the job's destination is
// a media changer; a device sheet shows the settings page of its device kind (the tape or the
// CD/DVD one; other kinds have none).
std::vector<page_kind> sheet_pages(sheet_context context, int destination_kind = -1);

// The caption: `name` is the job name (backup job) or the device name (device sheets).
std::string sheet_caption(sheet_context context, const std::string& name = {});

// Which notification mode the sheet gives its Notification page (0, 1 or 2).
int notification_mode(sheet_context context);

}  // namespace qr::desktop::options
