/*
 * Looks up the wizard's fixed wording by string id. The script writer also compares inclusions
 * with two of these texts, so rewording them changes which entries become abstractions.
 */
#include "desktop/wizard/script/wizard_script_texts.h"

#include <map>

namespace qr::desktop {

std::string wizard_text(int id) {
  // Built on the first call and shared by later ones.
  static const std::map<int, const char*> texts = {
      {wizard_text_id::system_state, "System State"},
      {wizard_text_id::program_database, "Program Database"},
      {wizard_text_id::log_subject, " Log for Backup Job:  "},
      {wizard_text_id::cannot_create_job, "Error creating backup job."},
      {wizard_text_id::all_of, "All of "},
      {wizard_text_id::all_local_drives, "All Local Hard Drives"},
      {wizard_text_id::manual_selection, "Manually Selected Items"},
      {wizard_text_id::script, "Script"},
      {wizard_text_id::verify, "Verify data after backup"},
      {wizard_text_id::compression, "Use software compression"},
      {wizard_text_id::backup_acl, "Backup ACL File Permissions"},
      {wizard_text_id::virus_scan, "Anti-Virus scanning enabled"},
      {wizard_text_id::virus_action, "Action on infected files: "},
  };
  // Uses find because the map is const; an unknown id gives an empty string.
  const auto it = texts.find(id);
  return it == texts.end() ? std::string() : it->second;
}

}  // namespace qr::desktop
