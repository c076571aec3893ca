// Readers of a set file's volume header that need no stream: whether the set was written for
// disaster recovery, whether a password opens it, and its id.
//
// The header text lies in the first block's 1024-byte payload. The id and the key check are
// looked for in the whole payload, so a long Windows folder written before them never hides
// them.

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/bundle/bundle_format.h"
#include "engine/bundle/volume_header.h"
#include "devices/device_list.h"
#include "engine/engine_codes.h"
#include "engine/qrkernel.h"
#include "foundation/blowfish.h"
#include "foundation/file_handle.h"
#include "foundation/results.h"

namespace qr::engine {
namespace {

// The first bytes hold the block header and the start of the text, up to "dr=" and its digit.
constexpr size_t dr_window = 30;
constexpr size_t id_length = 8;

// The path after a leading scheme of `schemes` (case ignored).
const char* without_scheme(const char* path, std::initializer_list<const char*> schemes) {
  for (const char* scheme : schemes) {
    const size_t n = std::strlen(scheme);
    if (::strncasecmp(path, scheme, n) == 0) return path + n;
  }
  return path;
}

// Reads up to `size` bytes at `offset`; false when the file cannot be opened.
bool read_set_bytes(const char* path, int64_t offset, uint8_t* buffer, size_t size,
                    size_t& got) {
  file_handle file;
  if (file.open(unistr(path), "rb") != result_ok) return false;
  got = 0;
  if (file.seek(offset, file_handle::from_begin) == result_ok) {
    const int64_t n = file.read(buffer, 1, size);
    got = n > 0 ? size_t(n) : 0;
  }
  file.close();
  return true;
}

// The volume header's payload (zero filled past what the file holds).
bool read_header_payload(const char* path, uint8_t (&payload)[bundle::volume_header_size]) {
  std::memset(payload, 0, sizeof payload);
  size_t got = 0;
  return read_set_bytes(path, bundle::header_size, payload, sizeof payload, got);
}

// Whether the header text holds the field at all (its value may be empty).
bool has_field(const uint8_t (&payload)[bundle::volume_header_size], std::string_view field) {
  const char* text = reinterpret_cast<const char*>(payload);
  return std::string_view(text, ::strnlen(text, sizeof payload)).find(field) != std::string_view::npos;
}

}  // namespace
}  // namespace qr::engine

using namespace qr::engine;

extern "C" {

QR_KERNEL_API int QrIsDrCompatible(unsigned char* set_path, int* result) {
  uint8_t window[dr_window + 1] = {};
  size_t got = 0;
  if (!set_path || !read_set_bytes(reinterpret_cast<char*>(set_path), 0, window, dr_window, got))
    return engine_failed;
  // NUL bytes of the block header must not end the search.
  for (size_t i = 0; i < got; ++i)
    if (window[i] == 0) window[i] = '0';
  const char* text = reinterpret_cast<const char*>(window);
  const char* dr = std::strstr(text, "dr=");
  *result = dr && dr[3] == '1' ? 1 : 0;
  return engine_ok;
}

QR_KERNEL_API int QrIsKeyCorrect(unsigned char* set_path, unsigned char* password, int* result) {
  uint8_t payload[qr::bundle::volume_header_size];
  if (!set_path ||
      !read_header_payload(without_scheme(reinterpret_cast<char*>(set_path), {"disk://"}), payload))
    return engine_failed;
  *result = 0;
  const char* key = reinterpret_cast<const char*>(password);
  qr::blowfish cipher;
  // A check damaged near the key's own is the key's: the job names the damage.
  if (key && cipher.set_key(key, std::strlen(key)) == qr::result_ok) {
    const qr::bundle::key_check_verdict verdict =
        qr::bundle::judge_key_check(payload, sizeof payload, cipher);
    if (verdict == qr::bundle::key_check_verdict::opens ||
        verdict == qr::bundle::key_check_verdict::damaged)
      *result = 1;
  }
  return engine_ok;
}

QR_KERNEL_API int QrGetBackupSetID(char* set_path, char* id_text, int32_t* id_number) {
  uint8_t payload[qr::bundle::volume_header_size];
  *id_number = 0;
  if (!set_path || !read_header_payload(without_scheme(set_path, {"disk://", "disc://"}), payload))
    return engine_failed;
  const std::string id =
      qr::bundle::volume_field(payload, sizeof payload, qr::bundle::volume_field_id);
  if (!has_field(payload, qr::bundle::volume_field_id)) return engine_failed;
  // The id is eight digits; the caller's storage holds those and the terminator.
  std::snprintf(id_text, id_length + 1, "%s", id.substr(0, id_length).c_str());
  *id_number = qr::dev::parse_backup_set_id(id.c_str());
  return engine_ok;
}

}  // extern "C"
