/*
 * Examines a set file before its import, and makes the key prompt and the script that an
 * enciphered set needs. check_set_file tests the name, then the file's existence, then its header
 * bytes, and stops at the first test that decides. The three functions share no state, so the
 * caller carries path and key between them.
 */
#include "desktop/app/set_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "desktop/app/key_digits.h"
#include "desktop/app/private_file.h"
#include "desktop/app/script_values.h"
#include "engine/bundle/bundle_format.h"
#include "engine/bundle/volume_header.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/xbase/ascii.h"

namespace qr::desktop {

set_file_check check_set_file(const std::string& path) {
  constexpr std::string_view extension = ".qk7";
  // The size test comes first because the subtraction would wrap on a path shorter than the
  // extension. Case is ignored, so "SET.QK7" passes.
  if (path.size() < extension.size() ||
      !xbase::ascii_iequal(std::string_view(path).substr(path.size() - extension.size()),
                           extension))
    return set_file_check::not_a_set;
  const std::string host = host_path_of(path);
  std::error_code ec;
  // With an error code exists does not throw, and a lookup that fails counts as missing.
  if (host.empty() || !std::filesystem::exists(host, ec)) return set_file_check::missing;
  // O_NONBLOCK keeps the open from waiting when the name belongs to a pipe without a writer.
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return set_file_check::unreadable;
  // The whole volume header is looked at: a long Windows folder before the key check would
  // push it beyond any shorter look.
  uint8_t payload[bundle::volume_header_size] = {};
  const ssize_t got = ::pread(fd, payload, sizeof payload, bundle::header_size);
  ::close(fd);
  if (got < 0) return set_file_check::unreadable;
  // A short file yields fewer bytes than the buffer holds, so the count really read goes along.
  return bundle::volume_enciphered(payload, size_t(got)) ? set_file_check::enciphered
                                                         : set_file_check::plain;
}

std::string set_key_prompt(const std::string& path) {
  std::string shown = path;
  const bool drive_path = path.size() > 1 && path[1] == ':';
  if (!drive_path) {
    std::u16string windows;
    shown = fs::to_windows_path(path, windows) == fs::ok
                ? fs::to_utf8(windows)
                : std::filesystem::path(path).filename().string();
  }
  return "Please enter secret key for encrypted backup job\n\n" + shown;
}

std::string import_key_script(const std::string& key) {
  script_text s;
  s.line("<bkpscript operation=\"import\"></bkpscript>");
  s.raw("<encryption enable=\"Y\"").attribute("keyval", digit_code(key, digit_form::key_form))
      .line("></encryption>");
  return s.str();
}

}  // namespace qr::desktop
