/*
 * Tests a user key by deciphering the check bytes of a volume header and comparing them with a
 * fixed text, and keeps the keyed Blowfish object only on a match. Each set_key first wipes the
 * former key, so a failed attempt also drops one accepted earlier. decipher_block then uses
 * whatever cipher the last set_key left.
 */
#include "devices/legacy/tape_cipher.h"

#include <string.h>

#include <algorithm>
#include <cstring>

#include "devices/legacy/legacy_format.h"

namespace qr::legacy {

tape_cipher::~tape_cipher() { forget(); }

void tape_cipher::forget() {
  explicit_bzero(key_, sizeof key_);
  key_length_ = 0;
  accepted_ = false;
  cipher_.reset();
}

bool tape_cipher::set_key(const void* key, size_t length, const uint8_t* volume_header,
                          size_t header_length) {
  forget();
  if (!key) length = 0;
  key_length_ = std::min(length, key_limit);
  if (key_length_) std::memcpy(key_, key, key_length_);
  // key_ is one byte longer than key_limit: a 70-byte key is cut to 64 and the zero goes to index
  // 64.
  key_[key_length_] = 0;
  // Without the volume header of a legacy set there is nothing to check the key against.
  if (!volume_header || header_length < volume::minimum_size) {
    forget();
    return false;
  }

  uint8_t check[volume::key_check_size];
  std::memcpy(check, volume_header + volume::key_check, sizeof check);
  auto keyed = std::make_unique<blowfish>();
  if (key_length_) {
    keyed->set_key(key_, key_length_);
    keyed->decrypt(check, check, sizeof check);
  }
  const bool match = std::memcmp(check, key_check_text, sizeof check) == 0;
  explicit_bzero(check, sizeof check);
  if (!match) {
    forget();
    return false;
  }
  accepted_ = true;
  if (key_length_) cipher_ = std::move(keyed);
  return true;
}

void tape_cipher::decipher_block(uint8_t* buffer, size_t length) const {
  if (cipher_ && length) cipher_->decrypt(buffer, buffer, length);
}

}  // namespace qr::legacy
