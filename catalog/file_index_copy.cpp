// Copying one job's file index into the program database copy.

#include <filesystem>
#include <system_error>

#include "catalog/catalog_codes.h"
#include "catalog/file_index_tables.h"
#include "catalog/path_text.h"
#include "catalog/table_copy.h"
#include "foundation/job_key.h"

namespace qr::catalog {
namespace {

// Whether the first `n` characters of `key` equal those of `other`, ignoring case.
bool same_beginning(std::string_view key, std::string_view other, size_t n) {
  return equal_ignoring_case(key.substr(0, n), other.substr(0, n));
}

}  // namespace

int FileIndexTables::CopyJobIndex(std::string_view key) {
  end_recording();
  if (same_beginning(key, key_version, key_version.size()) ||
      same_beginning(key, key_system_state, job_key_length) ||
      same_beginning(key, key_pack_marker, job_key_length) ||
      (!engine_key_.empty() && same_beginning(key, engine_key_, job_key_length)))
    return code::success;
  const std::filesystem::path source = folder_.job_folder(key);
  if (source.empty()) return code::bad_job_key;
  const std::filesystem::path target = folder_.host() / catalogue_copy_folder / key;
  std::error_code ec;
  std::filesystem::create_directories(target, ec);
  if (ec) return code::failed;
  int rc = code::success;
  for (const table_definition* def : {&files_table(), &versions_table()}) {
    const int copied = copy_table(source / def->file, target / def->file, *def);
    if (rc == code::success) rc = copied;
  }
  return rc == code::success ? code::success : code::failed;
}

}  // namespace qr::catalog
