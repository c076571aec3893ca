#pragma once
// What the restore totals need of the catalogue: the recorded sizes and media positions of
// the items of the backup set open for browsing. The catalogue answers through the functions
// below; a test may stand in for it.

#include <cstdint>
#include <string_view>

namespace qr::selection {

struct restore_catalogue {
  virtual ~restore_catalogue() = default;
  // Count and size of the plug-in items of the job. Negative on failure.
  virtual int plugin_totals(std::string_view job, uint32_t& count, uint32_t& bytes) = 0;
  // Where a plug-in item lies. Negative on failure.
  virtual int plugin_position(std::string_view path, uint32_t& offset, int& sequence) = 0;
  // Count and size of the files recorded below a folder in the job. Negative on failure.
  virtual int folder_totals(std::string_view path, std::string_view job, uint32_t& count,
                            uint32_t& bytes) = 0;
  // The recorded item of an ordinary path in the job: whether it is a file, where it lies and
  // its size. Negative on failure (also when the path is not recorded).
  virtual int item(std::string_view path, std::string_view job, bool& file, uint32_t& offset,
                   int& sequence, uint32_t& size) = 0;
};

// The catalogue's answers; null while the catalogue offers no browsing of a backup set.
restore_catalogue* catalogue_for_restore();
// Tests: another source (null: the catalogue's again).
void set_catalogue_for_restore(restore_catalogue* source);

}  // namespace qr::selection
