#include "foundation/blowfish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/results.h"

namespace qr {
namespace {

std::vector<uint8_t> from_hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

uint64_t from_hex64(const std::string& hex) { return std::stoull(hex, nullptr, 16); }

// Eric Young's published Blowfish vectors (16 rounds); data shown big-endian, 0123 loading
// as data[0] = 0x01, data[1] = 0x23.
struct ecb_vector {
  const char* key;
  const char* clear;
  const char* cipher;
};
const ecb_vector ecb_vectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// The variable-key-length set: the first 1 to 24 bytes of this key, data FEDCBA9876543210.
const char* const variable_key = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
const char* const variable_key_clear = "FEDCBA9876543210";
const char* const variable_key_cipher[24] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
    "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
    "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
    "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
    "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

// Checks one published vector on the halves and, with each half's bytes reversed (the block
// byte order of the buffer operations), through encrypt and decrypt.
void expect_vector(const std::vector<uint8_t>& key, const char* clear, const char* cipher) {
  SCOPED_TRACE(std::string("clear ") + clear + " cipher " + cipher);
  blowfish bf;
  ASSERT_EQ(bf.set_key(key.data(), key.size()), result_ok);

  const uint64_t c = from_hex64(clear), e = from_hex64(cipher);
  uint32_t left = uint32_t(c >> 32), right = uint32_t(c);
  ASSERT_EQ(bf.encrypt_block(left, right), result_ok);
  EXPECT_EQ((uint64_t(left) << 32) | right, e);
  ASSERT_EQ(bf.decrypt_block(left, right), result_ok);
  EXPECT_EQ((uint64_t(left) << 32) | right, c);

  auto halves_le = [](uint64_t v) {
    std::vector<uint8_t> bytes(8);
    for (int i = 0; i < 4; ++i) {
      bytes[size_t(i)] = uint8_t(v >> (32 + 8 * i));
      bytes[size_t(4 + i)] = uint8_t(v >> (8 * i));
    }
    return bytes;
  };
  std::vector<uint8_t> buffer = halves_le(c);
  EXPECT_EQ(bf.encrypt(buffer.data(), buffer.data(), 8), 8);
  EXPECT_EQ(buffer, halves_le(e));
  EXPECT_EQ(bf.decrypt(buffer.data(), buffer.data(), 8), result_ok);
  EXPECT_EQ(buffer, halves_le(c));
}

TEST(Blowfish, InitialTablesAreTheDigitsOfPi) {
  EXPECT_EQ(blowfish_initial_p[0], 0x243F6A88u);
  EXPECT_EQ(blowfish_initial_p[17], 0x8979FB1Bu);
  EXPECT_EQ(blowfish_initial_s[0][0], 0xD1310BA6u);
  EXPECT_EQ(blowfish_initial_s[3][255], 0x3AC372E6u);
}

TEST(Blowfish, MatchesPublishedVectors) {
  for (const ecb_vector& v : ecb_vectors) expect_vector(from_hex(v.key), v.clear, v.cipher);
}

TEST(Blowfish, MatchesPublishedVariableLengthKeyVectors) {
  const std::vector<uint8_t> key = from_hex(variable_key);
  for (size_t n = 1; n <= 24; ++n) {
    SCOPED_TRACE(n);
    expect_vector(std::vector<uint8_t>(key.begin(), key.begin() + long(n)), variable_key_clear,
                  variable_key_cipher[n - 1]);
  }
}

class BlowfishBuffers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(bf_.set_key("job password", 12), result_ok); }
  // The 8-byte block of `bytes` (at most 8) enciphered after zero padding, through the halves.
  std::vector<uint8_t> block_of(std::vector<uint8_t> bytes) {
    bytes.resize(8, 0);
    uint32_t left = 0, right = 0;
    for (int i = 3; i >= 0; --i) left = left << 8 | bytes[size_t(i)];
    for (int i = 7; i >= 4; --i) right = right << 8 | bytes[size_t(i)];
    bf_.encrypt_block(left, right);
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = uint8_t(left >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[size_t(4 + i)] = uint8_t(right >> (8 * i));
    return bytes;
  }
  blowfish bf_;
};

TEST_F(BlowfishBuffers, InPlaceEncryptPadsWithZerosAndDecryptRestores) {
  std::vector<uint8_t> buffer = {1, 2, 3, 4, 5, 0xAA, 0xBB, 0xCC};  // stale bytes after 5
  EXPECT_EQ(bf_.encrypt(buffer.data(), buffer.data(), 5), 8);
  EXPECT_EQ(buffer, block_of({1, 2, 3, 4, 5}));
  EXPECT_EQ(bf_.decrypt(buffer.data(), buffer.data(), 8), result_ok);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST_F(BlowfishBuffers, CopyingEncryptReadsOnlyTheDataAndPadsTheOutput) {
  const std::vector<uint8_t> data = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xFF};
  std::vector<uint8_t> output(16, 0xEE);
  EXPECT_EQ(bf_.encrypt(data.data(), output.data(), data.size()), 16);
  std::vector<uint8_t> expected = block_of({9, 8, 7, 6, 5, 4, 3, 2});
  const std::vector<uint8_t> second = block_of({1, 0, 0xFF});
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(output, expected);

  std::vector<uint8_t> back(16, 0xEE);
  EXPECT_EQ(bf_.decrypt(output.data(), back.data(), 11), result_ok);
  EXPECT_EQ(back, (std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xFF, 0, 0, 0, 0, 0}));
}

TEST_F(BlowfishBuffers, WholeBlocksAddNoPadding) {
  std::vector<uint8_t> buffer(16);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i * 17);
  const std::vector<uint8_t> original = buffer;
  EXPECT_EQ(bf_.encrypt(buffer.data(), buffer.data(), 16), 16);
  EXPECT_NE(buffer, original);
  EXPECT_EQ(bf_.encrypt(buffer.data(), buffer.data(), 0), 0);
  bf_.decrypt(buffer.data(), buffer.data(), 16);
  EXPECT_EQ(buffer, original);
}

// Runs of blocks enciphered or deciphered together must give what each block alone gives,
// whatever the count of blocks left over after the last whole group, in place and copying.
TEST_F(BlowfishBuffers, LongRunsCipherAsBlockByBlock) {
  for (const size_t length : {size_t(24), size_t(31), size_t(32), size_t(33), size_t(40),
                              size_t(64), size_t(71), size_t(127), size_t(128), size_t(129),
                              size_t(136), size_t(255), size_t(4096 + 3)}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> data(length);
    for (size_t i = 0; i < length; ++i) data[i] = uint8_t(i * 31 + 7);
    std::vector<uint8_t> enciphered;
    for (size_t at = 0; at < length; at += 8) {
      const auto end = data.begin() + ptrdiff_t(std::min(length, at + 8));
      const std::vector<uint8_t> block = block_of({data.begin() + ptrdiff_t(at), end});
      enciphered.insert(enciphered.end(), block.begin(), block.end());
    }
    std::vector<uint8_t> expected = data;
    expected.resize(blowfish_padded_length(length), 0);

    std::vector<uint8_t> run(enciphered.size(), 0xEE);
    ASSERT_EQ(bf_.encrypt(data.data(), run.data(), length), int64_t(run.size()));
    EXPECT_EQ(run, enciphered);
    run = data;
    run.resize(enciphered.size(), 0xEE);
    ASSERT_EQ(bf_.encrypt(run.data(), run.data(), length), int64_t(run.size()));
    EXPECT_EQ(run, enciphered);

    std::vector<uint8_t> copied(enciphered.size(), 0xEE);
    ASSERT_EQ(bf_.decrypt(enciphered.data(), copied.data(), length), result_ok);
    EXPECT_EQ(copied, expected);
    ASSERT_EQ(bf_.decrypt(enciphered.data(), enciphered.data(), length), result_ok);
    EXPECT_EQ(enciphered, expected);
  }
}

TEST(Blowfish, PaddedLengthRoundsUpToWholeBlocks) {
  const size_t cases[][2] = {{0, 0}, {1, 8}, {5, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}};
  for (const auto& c : cases) EXPECT_EQ(blowfish_padded_length(c[0]), c[1]) << c[0];
}

// The key is used cyclically and only its first 72 bytes count, so these keys share one
// schedule.
TEST(Blowfish, KeysWithTheSameCyclicStreamGiveTheSameCipher) {
  const std::string key = "secret";
  std::string twice = key + key, long_key;
  while (long_key.size() < 72) long_key += "0123456789";
  const std::string long_key_extended = long_key + "anything after byte 72";

  auto cipher_of = [](const std::string& k) {
    blowfish bf;
    bf.set_key(k.data(), k.size());
    uint32_t l = 0x01234567, r = 0x89ABCDEF;
    bf.encrypt_block(l, r);
    return (uint64_t(l) << 32) | r;
  };
  EXPECT_EQ(cipher_of(key), cipher_of(twice));
  EXPECT_EQ(cipher_of(long_key.substr(0, 72)), cipher_of(long_key_extended));
  EXPECT_NE(cipher_of(key), cipher_of("secreT"));
}

// Without a key nothing may pass through unenciphered while looking done.
TEST(Blowfish, RefusesToWorkWithoutAKey) {
  blowfish bf;
  EXPECT_FALSE(bf.keyed());
  EXPECT_EQ(bf.set_key("", 0), result_failed);
  EXPECT_EQ(bf.set_key(nullptr, 4), result_failed);
  uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<uint8_t> original(buffer, buffer + 8);
  EXPECT_EQ(bf.encrypt(buffer, buffer, 8), result_failed);
  EXPECT_EQ(bf.decrypt(buffer, buffer, 8), result_failed);
  uint32_t l = 1, r = 2;
  EXPECT_EQ(bf.encrypt_block(l, r), result_failed);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), original);
  EXPECT_EQ(l, 1u);

  ASSERT_EQ(bf.set_key("k", 1), result_ok);
  EXPECT_EQ(bf.encrypt(buffer, buffer, 8), 8);
  bf.wipe();
  EXPECT_FALSE(bf.keyed());
  EXPECT_EQ(bf.decrypt(buffer, buffer, 8), result_failed);
  // A failed re-key leaves no usable schedule behind.
  ASSERT_EQ(bf.set_key("k", 1), result_ok);
  EXPECT_EQ(bf.set_key("", 0), result_failed);
  EXPECT_EQ(bf.encrypt(buffer, buffer, 8), result_failed);
}

}  // namespace
}  // namespace qr
