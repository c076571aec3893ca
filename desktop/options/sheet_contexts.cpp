/*
 * Decides the pages, caption, note and mode number of the options sheet from the context it is
 * opened in. The functions keep no state. The note and the notification mode both rest on
 * context_mark, so a changed mark moves both.
 */
#include "desktop/options/sheet_contexts.h"

#include "desktop/app/options_record.h"
#include "desktop/options/option_texts.h"

namespace qr::desktop::options {

int context_mark(sheet_context context) {
  switch (context) {
    case sheet_context::backup_job: return 1;
    case sheet_context::restore: return 2;
    default: return 0;
  }
}

bool edits_job_record(sheet_context context) { return context == sheet_context::backup_job; }

bool shows_note(sheet_context context) { return context_mark(context) == 0; }

int notification_mode(sheet_context context) { return context_mark(context); }

std::vector<page_kind> sheet_pages(sheet_context context, int destination_kind) {
  using enum page_kind;
  switch (context) {
    case sheet_context::global_settings:
      return {backup,     restore,    notification, filters,           encryption,
              anti_virus, devices,    custom_backup_restore, database_utilities};
    case sheet_context::backup_job: {
      std::vector<page_kind> pages{backup, notification, filters, encryption, anti_virus};
      // The order of insertion is the order of the pages, so Devices has to go in before the
      // custom page.
      if (destination_kind != device_changer) pages.push_back(devices);
      pages.push_back(custom_backup);
      return pages;
    }
    case sheet_context::restore:
      return {restore, notification, anti_virus, custom_restore};
    case sheet_context::device_properties:
      switch (destination_kind) {
        case device_tape:
        case device_changer: return {tape_settings};
        case device_cd:
        case device_dvd:
        case device_cd_dvd: return {cd_dvd_settings};
        // The empty list is a normal answer here, and a caller must expect a sheet without pages.
        default: return {};
      }
  }
  // Each of the four contexts has returned by now; only a value outside the enum gets here.
  return {};
}

std::string sheet_caption(sheet_context context, const std::string& name) {
  switch (context) {
    case sheet_context::global_settings: return global_settings_caption;
    case sheet_context::backup_job: return backup_job_caption + name;
    case sheet_context::restore: return restore_caption;
    case sheet_context::device_properties: {
      std::string caption = device_caption_format;
      // The format must contain %s, or replace throws std::out_of_range. The name Writer gives
      // "Writer Properties".
      caption.replace(caption.find("%s"), 2, name);
      return caption;
    }
  }
  return {};
}

}  // namespace qr::desktop::options
