#pragma once
// The changes the desktop program's exported functions make, on one catalogue: the process's
// own (the exported functions), or the service's for the changes other programs hand it
// (ApplyCatalogChange). Each does what its exported function documents; a set the catalogue's
// may_change refuses makes the whole change code::refused, with nothing changed.

#include <cstdint>
#include <string_view>

#include "catalog/catalog_records.h"
#include "catalog/catalog_state.h"

namespace qr::catalog {

// ModifyBackupUI: `column` of every set of the backup-set listing; the listing ends.
int modify_listed_sets(catalog_state& s, std::string_view column, std::string_view value);
// The same arguments' checks alone, made before anything else: code::success or the first
// rule broken (the codes ModifyBackupUI gives for them).
int check_set_change(std::string_view column, std::string_view value);
// DeleteImportsUI: the imports the catalogue may change go; those it may not stay.
int delete_imports(catalog_state& s);
// DelMediaRecordUI, by number and by location.
int remove_desktop_volume(catalog_state& s, uint32_t vol_id);
int remove_desktop_volume_at(catalog_state& s, std::string_view path);
// DeleteMediaTypeUI.
int remove_family(catalog_state& s, const MediaTypes& types);
// ChangeMediaNameUI.
int move_volume(catalog_state& s, std::string_view old_path, std::string_view new_path, int type);
// PackAndCompress.
int pack_catalogue(catalog_state& s);

}  // namespace qr::catalog
