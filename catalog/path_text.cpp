#include "catalog/path_text.h"

#include "catalog/qrcatalog.h"

namespace qr::catalog {
namespace {

char fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

uint32_t path_hash(std::string_view path) { return path_hash_after(0, path); }

uint32_t path_hash_after(uint32_t head, std::string_view rest) {
  uint32_t h = head;
  for (char c : rest) {
    // Each byte counts as a signed 8-bit value, as the stored hashes were made.
    h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(fold(c))));
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      h ^= g >> 24;
      h ^= g;
    }
  }
  return h;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::string_view parent_path(std::string_view path, bool& found) {
  const size_t at = path.rfind('\\');
  found = at != std::string_view::npos;
  return found ? path.substr(0, at) : std::string_view();
}

std::string_view leaf_name(std::string_view path) {
  const size_t at = path.rfind('\\');
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

}  // namespace qr::catalog

namespace qr {

uint32_t PathHash(const char* path) {
  return catalog::path_hash(path ? std::string_view(path) : std::string_view());
}

}  // namespace qr
