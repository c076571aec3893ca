/*
 * Checks the chosen destination, words the last page and copies the wizard's restore fields into
 * the job its writer takes. The functions keep no state, so each result depends on the arguments
 * alone.
 */
#include "desktop/wizard/restore/restore_summary.h"

#include "desktop/restore/catalog_explorer.h"
#include "desktop/restore/restore_texts.h"
#include "foundation/job_key.h"

namespace qr::desktop {

std::string check_restore_destination(bool original_location, const std::string& folder) {
  if (original_location) return {};
  // Spaces alone count as no folder: the search gives npos for "" and for "  " alike.
  if (folder.find_first_not_of(' ') == std::string::npos) return no_restore_folder_text;
  return {};
}

restore_summary make_restore_summary(const WizardRestoreFields& fields) {
  restore_summary s;
  s.source = fields.set_name;
  s.contents = fields.restore_all ? restore_all_text : selected_items_text;
  // Only the value 1 adds the second line.
  if (fields.acl == 1) s.contents += std::string("\n") + restore_acl_text;
  if (fields.original_location) {
    s.destination = original_location_text;
  } else {
    s.destination = fields.temporary_folder;
    // `contents` is filled for both destinations; this flag alone decides whether it is shown.
    s.show_contents = true;
  }
  return s;
}

restore_wizard_job wizard_restore_job(const WizardRestoreFields& fields) {
  restore_wizard_job job;
  job.set_path = fields.set_path;
  // The number goes back to its key text: 0x5f5e1000 becomes "5f5e1000".
  job.set_key = job_key_of(fields.set_number);
  job.selection.files = fields.files;
  job.selection.bytes = fields.bytes;
  job.selection.included = fields.inclusions;
  job.selection.excluded = fields.exclusions;
  job.restore_acl = fields.acl;
  job.original_location = fields.original_location;
  job.temporary_folder = fields.temporary_folder;
  job.encrypted = fields.encrypted;
  job.typed_key = fields.typed_key;
  return job;
}

}  // namespace qr::desktop
