#include "engine/current_job.h"

#include <cstdio>
#include <cstring>

namespace qr::engine {

namespace {
constexpr size_t root_length = 3;  // "~x/"
constexpr size_t key_length = 8;
}  // namespace

current_job& the_job() {
  static current_job job;
  return job;
}

std::string job_key_from_script_path(const char* xmlfile, int64_t now) {
  const size_t length = xmlfile ? ::strnlen(xmlfile, 260) : 0;
  if (length >= root_length + key_length) {
    std::string key(xmlfile + root_length, key_length);
    if (is_job_key(key)) return key;
  }
  char made[key_length + 1];
  std::snprintf(made, sizeof made, "%08x", static_cast<unsigned>(now));
  return made;
}

bool is_script_copy_path(const unistr& script_path, const std::string& job_key) {
  if (!is_job_key(job_key)) return false;
  const std::string expected = "~x/" + job_key + ".xml";
  return script_path.str() == expected;
}

}  // namespace qr::engine
