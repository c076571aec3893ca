// Records of the legacy item stream as the framer delivers them.
#include "devices/legacy/legacy_record_framer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qr::legacy {
namespace {

// Feeds hand-built records to the framer and checks the stream it returns. A record made here,
// with any skip bytes and data added behind it, goes through frame_all in one call, and the tests
// then look at fixed offsets of the long form. The name is copied without a limit, so it has to
// fit the short field.
std::vector<uint8_t> short_record(const std::string& name, int32_t length, uint32_t skip) {
  std::vector<uint8_t> rec(record::short_size, 0);
  std::memcpy(rec.data(), &length, 4);
  rec[record::dos_date] = 0x21;
  rec[record::attributes] = 0x20;
  std::memcpy(rec.data() + record::short_name, name.data(), name.size());
  std::memcpy(rec.data() + record::skip_count, &skip, 4);
  std::memcpy(rec.data() + record::tag, legacy_tag, legacy_tag_size);
  return rec;
}

std::vector<uint8_t> frame_all(const std::vector<uint8_t>& payload) {
  legacy_record_framer framer;
  // The output can be larger than the input, because short records grow to the long form. The
  // extra room covers four whole long records.
  std::vector<uint8_t> out(payload.size() + 4 * record::long_size);
  const uint8_t* in = payload.data();
  size_t in_left = payload.size();
  uint8_t* cursor = out.data();
  size_t room = out.size();
  EXPECT_TRUE(framer.frame(in, in_left, cursor, room));
  out.resize(out.size() - room);
  return out;
}

TEST(LegacyRecordFramer, ShortRecordIsDeliveredInTheLongForm) {
  auto payload = short_record("SHORT.TXT", 4, 2);
  // The record announces two skip bytes and four bytes of data. The two 'x' bytes must vanish and
  // "data" must follow the record directly.
  payload.insert(payload.end(), {'x', 'x', 'd', 'a', 't', 'a'});
  const auto out = frame_all(payload);
  ASSERT_EQ(out.size(), record::long_size + 4);
  EXPECT_EQ(out[record::dos_date], 0x21);
  EXPECT_EQ(out[record::attributes], 0x20);
  EXPECT_EQ(out[record::form], record::long_form);
  // The range takes in the skip count, which is cleared because the bytes it counted are no longer
  // in the stream.
  for (size_t i = record::form + 1; i < record::skip_count + 4; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + record::name), "SHORT.TXT");
  EXPECT_EQ(std::string(out.end() - 4, out.end()), "data");
}

TEST(LegacyRecordFramer, LongNameStaysWithinItsField) {
  // Filling the record with 'N' leaves the name without a terminator. The fields set below are
  // those that make the record valid again.
  std::vector<uint8_t> rec(record::long_size, 'N');
  const int32_t length = 0;
  std::memcpy(rec.data(), &length, 4);
  rec[record::form] = record::long_form;
  rec[record::must_be_zero] = 0;
  std::memset(rec.data() + record::skip_count, 0, 4);
  std::memcpy(rec.data() + record::tag, legacy_tag, legacy_tag_size);
  const auto out = frame_all(rec);
  ASSERT_EQ(out.size(), record::long_size);
  // The framer must put a zero in the last byte of the field, or strlen would run on into whatever
  // follows the name.
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(out.data() + record::name)),
            record::name_size - 1);
}

TEST(LegacyRecordFramer, ByteNinetyFiveMustBeZero) {
  auto bad = short_record("BAD", 0, 0);
  // Otherwise the record is well formed, so this byte alone must cause its rejection. The framer
  // then has to pass over it and find the good record right behind.
  bad[record::must_be_zero] = 1;
  auto payload = bad;
  const auto good = short_record("GOOD", 0, 0);
  payload.insert(payload.end(), good.begin(), good.end());
  const auto out = frame_all(payload);
  ASSERT_EQ(out.size(), record::long_size);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + record::name), "GOOD");
}

}  // namespace
}  // namespace qr::legacy
