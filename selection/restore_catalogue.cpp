#include "selection/restore_catalogue.h"

#include <string>

#include "catalog/qrcatalog.h"

namespace qr::selection {
namespace {

// The catalogue's lookups over the file index of the set open for browsing. Its texts are
// null-terminated, so each view is copied once per call.
class catalogue_lookups : public restore_catalogue {
 public:
  int plugin_totals(std::string_view job, uint64_t& count, uint64_t& bytes) override {
    return GetPluginTotalFileSizeAndCount(std::string(job).c_str(), count, bytes);
  }
  int plugin_position(std::string_view path, uint32_t& offset, int& sequence) override {
    return GetPluginOffset(std::string(path).c_str(), offset, sequence);
  }
  int folder_totals(std::string_view path, std::string_view job, uint64_t& count,
                    uint64_t& bytes) override {
    return GetTotalFileSizeAndCount(std::string(path).c_str(), std::string(job).c_str(), count,
                                    bytes);
  }
  int item(std::string_view path, std::string_view job, bool& file, uint32_t& offset, int& sequence,
           uint64_t& size) override {
    int file_ind = 0, spare = 0, attrib = 0, icon = 0;
    std::string time;
    // Ordinary items only: a plug-in object of the same path is no file of the selection.
    const int rc =
        GetRestoreFileAttribs(std::string(path).c_str(), std::string(job).c_str(), file_ind, offset,
                              sequence, size, time, spare, attrib, icon, 1);
    file = file_ind != 0;  // FILE_IND: 0 a folder, 1 a file
    return rc;
  }
};

restore_catalogue* replacement = nullptr;

}  // namespace

restore_catalogue* catalogue_for_restore() {
  static catalogue_lookups catalogue;
  return replacement ? replacement : &catalogue;
}

void set_catalogue_for_restore(restore_catalogue* source) { replacement = source; }

}  // namespace qr::selection
