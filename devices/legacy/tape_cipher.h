#pragma once
// tape_cipher: the user's key for an enciphered legacy set, checked against the set's volume
// header before it is used, and the deciphering of its data blocks.
//
// The key is a secret: it is kept only while the cipher lives, wiped with it, and never logged.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/blowfish.h"

namespace qr::legacy {

class tape_cipher {
 public:
  static constexpr size_t key_limit = 64;

  tape_cipher() = default;
  ~tape_cipher();
  tape_cipher(const tape_cipher&) = delete;
  tape_cipher& operator=(const tape_cipher&) = delete;

  // Checks the key (its first 64 bytes) against the key check of `volume_header` (a block of
  // `header_length` bytes; none when null). An empty key passes when the check stands there
  // in clear. A non-empty key that passes keys the cipher; any key that fails leaves no
  // cipher. True when the key is accepted.
  bool set_key(const void* key, size_t length, const uint8_t* volume_header, size_t header_length);
  // A key (possibly empty) was accepted for this set.
  bool key_accepted() const { return accepted_; }
  bool has_cipher() const { return cipher_ != nullptr; }

  // Deciphers (length + 7) / 8 blocks of `buffer` in place when a cipher exists; the buffer
  // holds the length rounded up to 8. Nothing happens without a cipher.
  void decipher_block(uint8_t* buffer, size_t length) const;

 private:
  void forget();

  uint8_t key_[key_limit + 1] = {};
  size_t key_length_ = 0;
  bool accepted_ = false;
  std::unique_ptr<blowfish> cipher_;
};

}  // namespace qr::legacy
