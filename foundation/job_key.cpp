#include "foundation/job_key.h"

#include <cstdio>

namespace qr {
namespace {

bool lower_hex_digits(std::string_view text) {
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

bool is_special_key(std::string_view key) {
  return key == key_version || key == key_system_state || key == key_pack_marker ||
         key == key_no_run;
}

bool is_job_key(std::string_view text, job_key_form form) {
  if (form == job_key_form::catalogue && is_special_key(text)) return true;
  const bool fits = form == job_key_form::made ? text.size() == job_key_length
                                               : !text.empty() && text.size() <= job_key_length;
  return fits && lower_hex_digits(text);
}

std::string job_key_of(int64_t seconds) {
  char text[job_key_length + 1];
  std::snprintf(text, sizeof text, "%08x", static_cast<uint32_t>(seconds));
  return text;
}

}  // namespace qr
