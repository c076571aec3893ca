#pragma once
// blowfish: the Blowfish block cipher (64-bit blocks, 16 rounds, keys of 1 to 72 bytes) with
// the block byte order and zero padding that enciphered backup data uses.
//
// Byte order: an 8-byte block is two 32-bit halves, each read little-endian; the first four
// bytes are the left half. The published test vectors read the halves big-endian, so the same
// key and bytes give other bytes here than in those tables; on the halves themselves
// (encrypt_block) the cipher is the published one.
//
// Keys are secrets: the object keeps only the key schedule, wipes it when it is destroyed,
// re-keyed or wiped, and nothing here logs. An object belongs to one thread at a time.

#include <cstddef>
#include <cstdint>

#include "foundation/blowfish_tables.h"

namespace qr {

// n rounded up to a multiple of 8 (n itself when it is one); n stays below SIZE_MAX - 7.
constexpr size_t blowfish_padded_length(size_t n) { return (n + 7) & ~size_t(7); }

class blowfish {
 public:
  // Unkeyed: every cipher operation is refused until set_key succeeds.
  blowfish();
  ~blowfish();
  blowfish(const blowfish&) = delete;
  blowfish& operator=(const blowfish&) = delete;

  // The standard key schedule over the key bytes, used cyclically; only the first 72 bytes
  // enter it. result_ok, or result_failed for a null or empty key (the object is then
  // unkeyed). The caller keeps and wipes its own copy of the key.
  int set_key(const void* key, size_t length);
  bool keyed() const { return keyed_; }
  // Wipes the schedule; the object is unkeyed afterwards.
  void wipe();

  // One block in place. result_ok, or result_failed (halves unchanged) when unkeyed.
  int encrypt_block(uint32_t& left, uint32_t& right) const;
  int decrypt_block(uint32_t& left, uint32_t& right) const;

  // Enciphers blowfish_padded_length(n) bytes in 8-byte blocks and returns that length.
  // In place when output is data: the caller's buffer holds the padded length, and the bytes
  // from n up to it are set to zero first. Otherwise n bytes are read from data and the padded
  // length written to output (which must not overlap data), the last block completed with
  // zero bytes. result_failed, output untouched, when unkeyed.
  int64_t encrypt(const void* data, void* output, size_t n) const;
  // Deciphers (n + 7) / 8 blocks: both buffers hold blowfish_padded_length(n) bytes. In place
  // when output is data, otherwise output must not overlap data. Nothing is removed: the
  // caller knows the real length. result_ok, or result_failed (output untouched) when unkeyed.
  int decrypt(const void* data, void* output, size_t n) const;

 private:
  uint32_t round_function(uint32_t x) const;
  void encipher(uint32_t& left, uint32_t& right) const;
  void decipher(uint32_t& left, uint32_t& right) const;
  // Four blocks at once: each round of a block waits on the round before, so the rounds of
  // four independent blocks side by side keep the processor busy while one block's table
  // reads are under way.
  void decipher4(uint32_t (&left)[4], uint32_t (&right)[4]) const;

  uint32_t p_[blowfish_p_words];
  uint32_t s_[blowfish_s_boxes][blowfish_s_words];
  bool keyed_ = false;
};

}  // namespace qr
