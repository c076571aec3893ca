#include "catalog/database_folder.h"

#include <string>

#include "foundation/job_key.h"
#include "foundation/path_names.h"
#include "foundation/unistr.h"
#include "platform/fs/path_mapping.h"

namespace qr::catalog {

bool host_folder_of(std::string_view windows_text, std::filesystem::path& out) {
  out.clear();
  if (windows_text.empty()) return false;
  const unistr expanded(expand_path(unistr(std::string(windows_text).c_str())));
  std::string host;
  if (expanded.empty() || fs::to_host_path(expanded.view(), host) != fs::ok || host.empty())
    return false;
  out = host;
  return true;
}

bool database_folder::set(std::string_view windows_text) {
  clear();
  std::filesystem::path host;
  if (!host_folder_of(windows_text, host)) return false;
  text_.assign(windows_text);
  while (!text_.empty() && (text_.back() == '\\' || text_.back() == '/')) text_.pop_back();
  text_ += '\\';
  host_ = std::move(host);
  return true;
}

void database_folder::clear() {
  text_.clear();
  host_.clear();
}

std::filesystem::path database_folder::job_folder(std::string_view key) const {
  if (!mapped() || !is_job_key(key, job_key_form::catalogue)) return {};
  return host_ / key;
}

std::filesystem::path database_folder::job_file(std::string_view key, std::string_view name) const {
  std::filesystem::path folder = job_folder(key);
  return folder.empty() ? folder : folder / name;
}

}  // namespace qr::catalog
