#include "platform/xbase/table_files.h"

#include <system_error>

#include "platform/xbase/ascii.h"

namespace qr::xbase {
namespace {

bool has_lower_letter(std::string_view s) {
  for (char c : s)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::filesystem::path with_extension(const std::filesystem::path& p, const std::string& ext) {
  std::filesystem::path out = p;
  out.replace_extension(ext);
  return out;
}

// The companion's name with the extension in the case other than the table's.
std::filesystem::path other_case_companion(const std::filesystem::path& preferred) {
  const std::string ext = preferred.extension().string();
  return with_extension(preferred, has_lower_letter(ext) ? ascii_upper(ext) : ascii_lower(ext));
}

}  // namespace

std::filesystem::path companion_path(const std::filesystem::path& table_path,
                                     std::string_view extension) {
  std::string ext = table_path.extension().string();
  bool upper = !ext.empty() && !has_lower_letter(ext);
  std::string name(1, '.');
  name += upper ? ascii_upper(extension) : ascii_lower(extension);
  return with_extension(table_path, name);
}

std::filesystem::path existing_companion(const std::filesystem::path& table_path,
                                         std::string_view extension) {
  std::filesystem::path preferred = companion_path(table_path, extension);
  std::error_code ec;
  if (std::filesystem::exists(preferred, ec)) return preferred;
  std::filesystem::path alternative = other_case_companion(preferred);
  if (std::filesystem::exists(alternative, ec)) return alternative;
  return preferred;
}

std::vector<std::string> table_file_names(const std::filesystem::path& table_path) {
  std::vector<std::string> names{table_path.filename().string()};
  for (const std::string_view extension : {"cdx", "fpt"}) {
    const std::filesystem::path preferred = companion_path(table_path, extension);
    names.push_back(preferred.filename().string());
    names.push_back(other_case_companion(preferred).filename().string());
  }
  return names;
}

std::string table_alias(const std::filesystem::path& table_path) {
  return table_path.stem().string();
}

}  // namespace qr::xbase
