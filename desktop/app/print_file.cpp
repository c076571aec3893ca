#include "desktop/app/print_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "desktop/app/chooser_folder.h"

namespace qr::desktop {
namespace {

// Why `file` cannot be written ("" when nothing stands in the way): the cause a failed print
// to that file meets, found without making or changing the file.
std::string write_problem(const std::string& file) {
  const std::string::size_type slash = file.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  struct stat st {};
  int error = 0;
  if (::stat(folder.c_str(), &st) != 0) error = errno;
  else if (!S_ISDIR(st.st_mode)) error = ENOTDIR;
  else if (::stat(file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) error = EISDIR;
    else if (::access(file.c_str(), W_OK) != 0) error = errno;
  } else if (errno != ENOENT) error = errno;
  else if (::access(folder.c_str(), W_OK | X_OK) != 0) error = errno;
  return error ? std::strerror(error) : std::string();
}

}  // namespace

std::string print_default_file() {
  std::string home = chooser_folder("");
  if (home.empty()) return {};
  while (!home.empty() && home.back() == '/') home.pop_back();
  return home + "/output.pdf";
}

std::string print_failure_text(const std::string& view, const std::string& file) {
  const std::string problem = file.empty() ? std::string() : write_problem(file);
  if (problem.empty()) return "The " + view + " could not be printed.";
  return "The " + view + " could not be printed to " + file + ": " + problem + ".";
}

}  // namespace qr::desktop
