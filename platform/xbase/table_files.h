#pragma once
// Names of the files that go with a table. The memo file (.fpt) and the structural index
// (.cdx) share the table's base name; their extension follows the case of the table's own
// (MEDIA.DBF goes with MEDIA.FPT, JobsTable.dbf with JobsTable.fpt). When that file is not
// there, a file with the extension in the other case is taken, as other programs write it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qr::xbase {

// The companion's name in the table extension's case; `extension` is given in lower case
// without the dot ("fpt", "cdx").
std::filesystem::path companion_path(const std::filesystem::path& table_path,
                                     std::string_view extension);
// The companion that exists: the name above, else the other case; the name above when
// neither exists.
std::filesystem::path existing_companion(const std::filesystem::path& table_path,
                                         std::string_view extension);
// The names of the table's files in its folder, as a table is opened: the table's own, then
// each companion in the table extension's case and in the other.
std::vector<std::string> table_file_names(const std::filesystem::path& table_path);
// The alias under which expressions name the table's columns: the file's base name.
std::string table_alias(const std::filesystem::path& table_path);

}  // namespace qr::xbase
