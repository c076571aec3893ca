/*
 * Plays the catalogue object over a provider folder. The object has to be created first; the two
 * copy calls then test only the created flag, not the thread's apartment again.
 */
#include "platform/winbackup/complus_catalogue.h"

#include "platform/winbackup/com_apartment.h"
#include "platform/winbackup/provider_root.h"

namespace qr::winbackup {
namespace {

int32_t copy(const std::string& from, const std::string& to) {
  return copy_state_file(from, to) ? 0 : catalogue_file_error;
}

std::string database() { return provider_folder(complus_provider) + "/RegDB"; }

}  // namespace

int32_t complus_catalogue::create() {
  // The apartment is tested before the provider folder, so a thread outside COM gets
  // com_not_initialized even where the provider is missing.
  if (current_apartment() == apartment::none) return com_not_initialized;
  if (!provider_present(complus_provider)) return class_not_registered;
  if (const int32_t f = injected_fault("CoCreateInstance")) return f;
  created_ = true;
  return 0;
}

int32_t complus_catalogue::backup_regdb(const std::string& file) const {
  if (!created_) return com_not_initialized;
  if (const int32_t f = injected_fault("BackupREGDB")) return f;
  return copy(database(), file);
}

int32_t complus_catalogue::restore_regdb(const std::string& file) const {
  if (!created_) return com_not_initialized;
  if (const int32_t f = injected_fault("RestoreREGDB")) return f;
  // The arguments swap against the backup: the given file overwrites the live database.
  return copy(file, database());
}

}  // namespace qr::winbackup
