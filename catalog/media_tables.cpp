#include "catalog/media_tables.h"

#include "catalog/catalog_codes.h"
#include "catalog/table_definitions.h"

namespace qr::catalog {

int MediaTables::open(bool desktop, const std::filesystem::path& db, xbase::open_access access) {
  const int media_rc = media_.open(db / media_table().file, media_table(), code::media_open_failed,
                                   code::media_create_failed, true, nullptr, access);
  const int medbkp_rc = medbkp_.open(db / medbkp_table().file, medbkp_table(),
                                     code::media_open_failed, code::media_create_failed, true,
                                     nullptr, access);
  update_cursor_ = {};
  update_relation_.free();
  if (desktop) end_desktop_cursors();
  return media_rc != code::success ? media_rc : medbkp_rc;
}

void MediaTables::end_desktop_cursors() {
  display_cursor_ = {};
  display_relation_.free();
  imports_.free();
  new_imports_.free();
}

void MediaTables::close() {
  update_cursor_ = {};
  update_relation_.free();
  end_desktop_cursors();
  media_.close();
  medbkp_.close();
}

}  // namespace qr::catalog
