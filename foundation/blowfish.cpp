#include "foundation/blowfish.h"

#include <string.h>

#include <algorithm>
#include <cstring>

#include "foundation/blowfish_lanes.h"
#include "foundation/results.h"

namespace qr {
namespace {

constexpr size_t block_bytes = 8;
constexpr int rounds = 16;

uint32_t load_le32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

void store_le32(uint32_t value, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

blowfish::blowfish() { wipe(); }

blowfish::~blowfish() { wipe(); }

void blowfish::wipe() {
  // explicit_bzero is not removed by the optimiser although the tables are dead afterwards.
  explicit_bzero(p_, sizeof p_);
  explicit_bzero(s_, sizeof s_);
  keyed_ = false;
}

int blowfish::set_key(const void* key, size_t length) {
  wipe();
  if (!key || length == 0) return result_failed;
  const auto* bytes = static_cast<const uint8_t*>(key);

  std::memcpy(p_, blowfish_initial_p, sizeof p_);
  std::memcpy(s_, blowfish_initial_s, sizeof s_);
  size_t next = 0;
  for (uint32_t& entry : p_) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
      word = word << 8 | bytes[next];
      next = next + 1 == length ? 0 : next + 1;
    }
    entry ^= word;
  }

  uint32_t left = 0, right = 0;
  for (size_t i = 0; i < blowfish_p_words; i += 2) {
    encipher(left, right);
    p_[i] = left, p_[i + 1] = right;
  }
  for (auto& box : s_) {
    for (size_t i = 0; i < blowfish_s_words; i += 2) {
      encipher(left, right);
      box[i] = left, box[i + 1] = right;
    }
  }
  keyed_ = true;
  return result_ok;
}

uint32_t blowfish::round_function(uint32_t x) const {
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void blowfish::encipher(uint32_t& left, uint32_t& right) const {
  uint32_t l = left, r = right;
  for (int round = 0; round < rounds; ++round) {
    l ^= p_[round];
    r ^= round_function(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= p_[rounds];
  l ^= p_[rounds + 1];
  left = l, right = r;
}

void blowfish::decipher(uint32_t& left, uint32_t& right) const {
  uint32_t l = left, r = right;
  for (int round = rounds + 1; round > 1; --round) {
    l ^= p_[round];
    r ^= round_function(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= p_[1];
  l ^= p_[0];
  left = l, right = r;
}

void blowfish::decipher4(uint32_t (&left)[4], uint32_t (&right)[4]) const {
  uint32_t l0 = left[0], l1 = left[1], l2 = left[2], l3 = left[3];
  uint32_t r0 = right[0], r1 = right[1], r2 = right[2], r3 = right[3];
  for (int round = rounds + 1; round > 1; --round) {
    const uint32_t key = p_[round];
    l0 ^= key, l1 ^= key, l2 ^= key, l3 ^= key;
    r0 ^= round_function(l0), r1 ^= round_function(l1);
    r2 ^= round_function(l2), r3 ^= round_function(l3);
    std::swap(l0, r0), std::swap(l1, r1), std::swap(l2, r2), std::swap(l3, r3);
  }
  // Undo the last swap, as decipher() does, and take off the first two subkeys.
  left[0] = r0 ^ p_[0], left[1] = r1 ^ p_[0], left[2] = r2 ^ p_[0], left[3] = r3 ^ p_[0];
  right[0] = l0 ^ p_[1], right[1] = l1 ^ p_[1], right[2] = l2 ^ p_[1], right[3] = l3 ^ p_[1];
}

int blowfish::encrypt_block(uint32_t& left, uint32_t& right) const {
  if (!keyed_) return result_failed;
  encipher(left, right);
  return result_ok;
}

int blowfish::decrypt_block(uint32_t& left, uint32_t& right) const {
  if (!keyed_) return result_failed;
  decipher(left, right);
  return result_ok;
}

int64_t blowfish::encrypt(const void* data, void* output, size_t n) const {
  if (!keyed_ || n > size_t(INT64_MAX) - block_bytes) return result_failed;
  const size_t padded = blowfish_padded_length(n);
  const auto* in = static_cast<const uint8_t*>(data);
  auto* out = static_cast<uint8_t*>(output);
  if (in == out) std::memset(out + n, 0, padded - n);

  size_t offset = 0;
  if (blowfish_lanes_available())
    for (; offset + blowfish_lane_bytes <= n; offset += blowfish_lane_bytes)
      blowfish_encipher_lanes(p_, s_, in + offset, out + offset);
  for (; offset < padded; offset += block_bytes) {
    uint8_t block[block_bytes] = {};
    std::memcpy(block, in + offset, std::min(block_bytes, n - offset));
    uint32_t left = load_le32(block), right = load_le32(block + 4);
    encipher(left, right);
    store_le32(left, out + offset);
    store_le32(right, out + offset + 4);
  }
  return int64_t(padded);
}

int blowfish::decrypt(const void* data, void* output, size_t n) const {
  if (!keyed_ || n > size_t(INT64_MAX) - block_bytes) return result_failed;
  const size_t padded = blowfish_padded_length(n);
  const auto* in = static_cast<const uint8_t*>(data);
  auto* out = static_cast<uint8_t*>(output);
  // Blocks are deciphered each on its own (no chaining): sixteen at a time where the
  // processor can, then four at a time while four remain.
  size_t offset = 0;
  if (blowfish_lanes_available())
    for (; offset + blowfish_lane_bytes <= padded; offset += blowfish_lane_bytes)
      blowfish_decipher_lanes(p_, s_, in + offset, out + offset);
  constexpr size_t lanes_bytes = 4 * block_bytes;
  for (; offset + lanes_bytes <= padded; offset += lanes_bytes) {
    uint32_t left[4], right[4];
    for (size_t k = 0; k < 4; ++k) {
      left[k] = load_le32(in + offset + k * block_bytes);
      right[k] = load_le32(in + offset + k * block_bytes + 4);
    }
    decipher4(left, right);
    for (size_t k = 0; k < 4; ++k) {
      store_le32(left[k], out + offset + k * block_bytes);
      store_le32(right[k], out + offset + k * block_bytes + 4);
    }
  }
  for (; offset < padded; offset += block_bytes) {
    uint32_t left = load_le32(in + offset), right = load_le32(in + offset + 4);
    decipher(left, right);
    store_le32(left, out + offset);
    store_le32(right, out + offset + 4);
  }
  return result_ok;
}

}  // namespace qr
