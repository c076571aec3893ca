// The key check of enciphered legacy sets and the in-place deciphering of their blocks.
#include "devices/legacy/tape_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/legacy/legacy_format.h"
#include "foundation/blowfish.h"

namespace qr::legacy {
namespace {

// Checks keys against the volume header and deciphers blocks in place. The header made here holds
// the known check text, enciphered with the given key or left in clear for an empty one. The tests
// hand it to tape_cipher::set_key, which decides whether decipher_block has a cipher to work with.
std::vector<uint8_t> volume_header_for(const std::string& key) {
  std::vector<uint8_t> header(1024, 0);
  std::memcpy(header.data() + volume::key_check, key_check_text, 8);
  if (!key.empty()) {
    blowfish cipher;
    cipher.set_key(key.data(), std::min<size_t>(key.size(), tape_cipher::key_limit));
    cipher.encrypt(header.data() + volume::key_check, header.data() + volume::key_check, 8);
  }
  return header;
}

TEST(TapeCipher, KeyCheck) {
  const std::string long_key(70, 'k');
  struct key_case {
    const char* name;
    std::string written, given;
    // The two differ for the empty key on a clear check, which is accepted without setting up a
    // cipher.
    bool accepted, keyed;
  };
  const key_case cases[] = {
      {"right key", "Secret", "Secret", true, true},
      {"wrong key", "Secret", "secret", false, false},
      {"empty key on a check in clear", "", "", true, false},
      {"key on a check in clear", "", "Secret", false, false},
      {"only 64 bytes count", long_key.substr(0, 64), long_key, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto header = volume_header_for(c.written);
    tape_cipher cipher;
    EXPECT_EQ(cipher.set_key(c.given.data(), c.given.size(), header.data(), header.size()),
              c.accepted);
    EXPECT_EQ(cipher.key_accepted(), c.accepted);
    EXPECT_EQ(cipher.has_cipher(), c.keyed);
  }
}

TEST(TapeCipher, RefusedWithoutAVolumeHeader) {
  tape_cipher cipher;
  EXPECT_FALSE(cipher.set_key("Secret", 6, nullptr, 0));
  const auto header = volume_header_for("Secret");
  EXPECT_FALSE(cipher.set_key("Secret", 6, header.data(), volume::minimum_size - 1));
  // The header must have at least minimum_size bytes, and exactly that many is enough.
  EXPECT_TRUE(cipher.set_key("Secret", 6, header.data(), volume::minimum_size));
  // A later wrong key drops the cipher of the earlier one.
  EXPECT_FALSE(cipher.set_key("Other", 5, header.data(), header.size()));
  EXPECT_FALSE(cipher.has_cipher());
}

TEST(TapeCipher, ThirteenBytesDecipherTwoWholeBlocks) {
  const std::string plain = "sixteen bytes!!!";
  std::vector<uint8_t> data(plain.begin(), plain.end());
  blowfish writer;
  writer.set_key("Secret", 6);
  writer.encrypt(data.data(), data.data(), data.size());
  // Makes sure the data really was enciphered; otherwise the final comparison would prove nothing.
  ASSERT_NE(std::string(data.begin(), data.end()), plain);

  const auto header = volume_header_for("Secret");
  tape_cipher cipher;
  ASSERT_TRUE(cipher.set_key("Secret", 6, header.data(), header.size()));
  // Blowfish works on 8-byte blocks, so 13 bytes are rounded up to 16 and the last three change as
  // well. The caller's buffer must therefore reach to the next multiple of eight.
  cipher.decipher_block(data.data(), 13);
  EXPECT_EQ(std::string(data.begin(), data.end()), plain);
}

TEST(TapeCipher, NothingHappensWithoutACipher) {
  std::vector<uint8_t> data(16, 0x5A);
  tape_cipher cipher;
  // With no key set the call must leave the data as it is, so plain sets can take the same path.
  cipher.decipher_block(data.data(), data.size());
  EXPECT_EQ(data, std::vector<uint8_t>(16, 0x5A));
}

}  // namespace
}  // namespace qr::legacy
