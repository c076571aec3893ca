#include "platform/registry/name_index.h"

#include <algorithm>
#include <random>

namespace qr::reg {
namespace {

char16_t fold(char16_t u) { return (u >= 'a' && u <= 'z') ? char16_t(u - 32) : u; }

}  // namespace

int compare_names(std::u16string_view a, std::u16string_view b) {
  const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end(),
                                    [](char16_t p, char16_t q) { return fold(p) == fold(q); });
  if (x == a.end()) return y == b.end() ? 0 : -1;  // equal, or a is a prefix of b
  if (y == b.end()) return 1;
  return fold(*x) < fold(*y) ? -1 : 1;
}

uint32_t folded_name_hash(std::u16string_view name) {
  // FNV-1a over the folded units from a seed drawn once per process, then mixed so that every
  // bit moves the slot: a hive's author cannot choose names that collide.
  static const uint32_t seed = std::random_device{}();
  uint32_t h = 2166136261u ^ seed;
  for (const char16_t u : name) h = (h ^ fold(u)) * 16777619u;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  return h ^ (h >> 16);
}

void name_index::place(size_t position, uint32_t hash) {
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = uint64_t(hash) << 32 | uint64_t(position + 1);
}

}  // namespace qr::reg
