#include "foundation/name_hash.h"

namespace qr {
namespace {

// One step of the ELF hash: shift in the value, then fold the top four bits into bits 4-7.
uint32_t elf_step(uint32_t h, uint32_t value) {
  h = h * 16 + value;
  if (h > 0x0FFFFFFF) h ^= (h >> 28) * 0x10000010u;
  return h;
}

}  // namespace

uint32_t name_hash_to(const char* text, char stop) {
  uint32_t h = 0;
  if (!text) return h;
  for (; *text && (stop == 0 || *text != stop); ++text) {
    uint32_t b = static_cast<unsigned char>(*text);
    if (b >= 'A' && b <= 'Z') b += 32;
    h = elf_step(h, b);
  }
  return h;
}

uint32_t name_hash(const char* text) { return name_hash_to(text, 0); }

uint32_t wtext_hash_to(const char16_t* text, char16_t stop) {
  uint32_t h = 0;
  if (!text) return h;
  for (; *text && (stop == 0 || *text != stop); ++text) {
    const char16_t u = *text;
    uint32_t value;
    if (u < 128)
      value = (u >= 'A' && u <= 'Z') ? u + 32u : u;
    else if (u < 256)
      value = u;
    else
      value = (u >> 8) + (u & 0xFFu);
    h = elf_step(h, value);
  }
  return h;
}

uint32_t wtext_hash(const char16_t* text) { return wtext_hash_to(text, 0); }

}  // namespace qr
