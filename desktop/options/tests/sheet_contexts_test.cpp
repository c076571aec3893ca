/*
 * Pins what each sheet context shows and edits: its pages, caption, note, mark, notification mode
 * and whether it works on the job record.
 */
#include "desktop/options/sheet_contexts.h"

#include <gtest/gtest.h>

#include "desktop/app/options_record.h"

namespace qr::desktop::options {
namespace {

using enum page_kind;

TEST(SheetContexts, EachContextHasItsPagesCaptionAndNote) {
  struct row {
    sheet_context context;
    int destination;
    std::vector<page_kind> pages;
    const char* caption;
    bool note;
    int mark;
  };
  // The page lists compare as vectors, so order counts as well as content. The two backup rows
  // differ in destination: with a changer the devices page is left out. A device's own sheet has a
  // single page, picked by its kind.
  const row rows[] = {
      {sheet_context::global_settings, device_disk,
       {backup, restore, notification, filters, encryption, anti_virus, devices,
        custom_backup_restore, database_utilities},
       "Global Settings", true, 0},
      {sheet_context::backup_job, device_disk,
       {backup, notification, filters, encryption, anti_virus, devices, custom_backup},
       "Properties for Backup Job:  Nightly", false, 1},
      {sheet_context::backup_job, device_changer,
       {backup, notification, filters, encryption, anti_virus, custom_backup},
       "Properties for Backup Job:  Nightly", false, 1},
      {sheet_context::restore, device_disk, {restore, notification, anti_virus, custom_restore},
       "Properties for Restore:  Backup Job - ", false, 2},
      {sheet_context::device_properties, device_tape, {tape_settings}, "Nightly Properties", true,
       0},
      {sheet_context::device_properties, device_cd_dvd, {cd_dvd_settings}, "Nightly Properties",
       true, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    EXPECT_EQ(sheet_pages(r.context, r.destination), r.pages);
    // The name passed is the same for every row, yet the Global Settings and Restore captions come
    // out without it.
    EXPECT_EQ(sheet_caption(r.context, "Nightly"), r.caption);
    EXPECT_EQ(shows_note(r.context), r.note);
    EXPECT_EQ(context_mark(r.context), r.mark);
    // One column serves both calls: the notification mode must equal the context mark, 0, 1 or 2.
    EXPECT_EQ(notification_mode(r.context), r.mark);
    // The restore sheet expects false here although its mark is 2.
    EXPECT_EQ(edits_job_record(r.context), r.context == sheet_context::backup_job);
  }
}

}  // namespace
}  // namespace qr::desktop::options
