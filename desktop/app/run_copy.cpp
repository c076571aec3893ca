#include "desktop/app/run_copy.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace qr::desktop {
namespace {
// Enough for every job started within one second by the whole group, few enough that a
// folder that refuses every name is given up on soon.
constexpr int keys_to_try = 64;
}  // namespace

run_copy create_run_copy(const std::string& program_folder, std::string_view bytes,
                         const std::string& first_key, std::string_view extension) {
  unsigned long key = std::strtoul(first_key.c_str(), nullptr, 16);
  run_copy copy;
  for (int i = 0; i < keys_to_try; ++i, ++key) {
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", key & 0xffffffffUL);
    // The engine names the job's catalogue row and its file-index folder (Data\<key>) after
    // the key: a key an earlier job holds would put this job's index into that job's folder.
    struct stat st {};
    if (::lstat((program_folder + "/Data/" + text).c_str(), &st) == 0) continue;
    copy.key = text;
    copy.host_path = program_folder + "/" + copy.key + std::string(extension);
    copy.result = create_new_file(copy.host_path, bytes, 0600);
    if (copy.result != write_result::exists) return copy;
  }
  return copy;
}

}  // namespace qr::desktop
