/*
 * Checks a string against the exact form of a log's file name and cuts a path down to its last
 * component.
 */
#include "foundation/job_log_names.h"

#include <cctype>

namespace qr {

bool is_job_log_name(std::string_view name) {
  static constexpr std::string_view suffix = ".txt";
  // Names of 5 to 20 characters pass, so at least one digit precedes the suffix and the
  // subtractions below cannot wrap.
  if (name.size() <= suffix.size() || name.size() > suffix.size() + 16) return false;
  const std::string_view end = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(end[i])) != suffix[i]) return false;
  for (char c : name.substr(0, name.size() - suffix.size()))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string log_file_name(std::string_view log_path) {
  const size_t slash = log_path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? log_path : log_path.substr(slash + 1));
}

}  // namespace qr
