/*
 * Finds a set's file index under the catalogue folder and walks its rows, handing on those that
 * stand for real items. The data folder is first turned into a host path, and an empty path means
 * it could not be mapped; each function checks for that before touching the disk.
 */
#include "engine/catalogued_items.h"

#include <filesystem>
#include <system_error>

#include "platform/fs/path_mapping.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"

namespace qr::engine {
namespace {

constexpr char files_table[] = "BKPFILES.DBF";
constexpr int family_file_system = 0;

std::filesystem::path index_path(const unistr& data_folder, const std::string& key) {
  // An unmapped folder stays empty instead of becoming a relative path made of the key and the
  // table name.
  const std::filesystem::path host = catalogue_host_folder(data_folder);
  return host.empty() ? host : host / key / files_table;
}

// A drive ("D:") or a share root ("\\server\share"): the catalogue's roots above the items.
bool is_root(const std::string& path) {
  if (path.size() == 2 && path[1] == ':') return true;
  if (path.rfind("\\\\", 0) != 0) return false;
  const size_t share = path.find('\\', 2);
  // In "\\srv\share" the search from 2 finds the separator at 5 and none after it, so it is a
  // root; "\\srv\share\a" has another and is an item. A bare "\\srv" counts as a root too.
  return share == std::string::npos || path.find('\\', share + 1) == std::string::npos;
}

}  // namespace

std::filesystem::path catalogue_host_folder(const unistr& data_folder) {
  std::string host = data_folder.str();
  // A leading slash marks a host path, used as it stands.
  if (host.empty() || host.front() != '/') {
    std::string mapped;
    if (fs::to_host_path(data_folder.view(), mapped) != fs::ok) return {};
    host = mapped;
  }
  return host;
}

bool set_catalogued(const unistr& data_folder, const std::string& key) {
  std::error_code ec;
  const std::filesystem::path path = index_path(data_folder, key);
  // An empty key would name a table directly in the data folder. The error code keeps a failed
  // lookup from throwing; it reads as not catalogued.
  return !key.empty() && !path.empty() && std::filesystem::is_regular_file(path, ec);
}

catalog::recorded_set recorded_set_of(const unistr& data_folder, const std::string& key) {
  const std::filesystem::path host = catalogue_host_folder(data_folder);
  if (host.empty()) return {};
  return catalog::recorded_set_of(host, key);
}

bool for_each_catalogued_item(
    const unistr& data_folder, const std::string& key,
    const std::function<void(const std::string& path, bool folder)>& each) {
  if (!set_catalogued(data_folder, key)) return false;
  xbase::table files;
  if (files.open(index_path(data_folder, key)) != xbase::code::success) return false;
  const int path_field = files.field_index("FILE_PTH");
  const int kind_field = files.field_index("FILE_IND");
  const int family_field = files.field_index("FILE_TYPE");
  if (path_field < 0 || kind_field < 0 || family_field < 0) return false;
  std::string path;
  int64_t kind = 0, family = 0;
  for (int rc = files.top(); rc == xbase::code::success; rc = files.skip()) {
    // A row with an unreadable field is skipped and the walk goes on, so one bad row does not hide
    // the rest.
    if (files.deleted() || files.get_integer(family_field, family) != xbase::code::success ||
        family != family_file_system ||
        files.get_integer(kind_field, kind) != xbase::code::success ||
        files.get_text(path_field, path) != xbase::code::success)
      continue;
    // Kind 0 is a folder.
    if (!path.empty() && !is_root(path)) each(path, kind == 0);
  }
  return true;
}

}  // namespace qr::engine
