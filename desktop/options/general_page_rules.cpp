/*
 * Checks a restore location and an encryption key, answering with message numbers, where 0 means a
 * pass. Each check is a plain function of its arguments.
 */
#include "desktop/options/general_page_rules.h"

#include <algorithm>

#include "desktop/app/options_record.h"

namespace qr::desktop::options {
namespace {

constexpr size_t min_key_length = 8;

// Compares ASCII ranges directly, so the locale has no influence.
bool is_alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// 431 for a length outside 8 to 20, 432 for another character, else 0.
int key_form_message(const std::string& key) {
  if (key.size() < min_key_length || key.size() > size_t(max_secret_key_length)) return 431;
  if (!std::all_of(key.begin(), key.end(), is_alphanumeric)) return 432;
  return 0;
}

}  // namespace

int check_restore_location(int restore_place, const std::string& location) {
  return restore_place == restore_to_temporary && location.empty() ? 48 : 0;
}

// The first failure wins, and the form of the key is judged before the verification: "abc" typed
// twice gives 431.
key_check check_secret_key(bool encrypt, const std::string& key, const std::string& verification) {
  if (!encrypt) return {};
  if (key.empty()) return {410, 433, key_field::key};
  if (const int message = key_form_message(key)) return {message, 434, key_field::key};
  if (verification.empty()) return {410, 435, key_field::verification};
  if (key != verification) return {47, 0, key_field::key};
  return {};
}

// Without encryption, a key still typed in the field is not stored.
std::string stored_secret_key(bool encrypt, const std::string& key) {
  return encrypt ? key : std::string();
}

}  // namespace qr::desktop::options
