// CD-TEXT packs, their size information and CRCs, and the P-W entries that carry them,
// against packs written out by hand with CRCs from Python's binascii.crc_hqx.
#include "disc/cd_text.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "disc/tests/python_check.h"

namespace qr::disc::testing {
namespace {

class TableSource : public CdTextSource {
 public:
  int TrackCount() const override { return tracks; }
  int LanguageCode(int block) const override { return block == 0 ? 9 : -1; }
  const CdTextItem* Item(int track, int block, uint8_t type) const override {
    const auto it = items.find({track, block, type});
    return it == items.end() ? nullptr : &it->second;
  }
  void title(int track, const std::string& text) {
    items[{track, 0, cd_text_title}] = CdTextItem::Text(cd_text_title, 0, text);
  }

  int tracks = 0;
  std::map<std::tuple<int, int, uint8_t>, CdTextItem> items;
};

std::string pack_hex(const cd_text_pack& pack) { return hex(pack.data(), pack.size()); }

// The packs' first 16 bytes with their inverted CRC appended.
std::vector<std::string> with_crc(const std::vector<std::string>& bodies) {
  return python_lines(R"PY(
import binascii, sys
for a in sys.argv[1:]:
    b = bytes.fromhex(a); c = binascii.crc_hqx(b, 0) ^ 0xFFFF
    print((b + bytes([c >> 8, c & 255])).hex())
)PY",
                      bodies);
}

TEST(CdText, TitlesPackWithSizeInformationAndCrc) {
  TableSource source;
  source.tracks = 2;
  source.title(0, "ALBUM");
  source.title(1, "ONE");  // track 2 has no title of its own and takes the disc's
  CCdTextEncoder encoder(source);
  ASSERT_TRUE(encoder.Build());
  // clang-format off
  const std::vector<std::string> want = with_crc({
      "80000000" "414c42554d004f4e4500414c",     // "ALBUM\0ONE\0AL"
      "80020102" "42554d000000000000000000",     // "BUM\0", track 2 from character 2
      "8f000200" "000102000200000000000000",     // size information: 2 tracks, 2 title packs,
      "8f010300" "000000000000000304000000",     // 3 size packs, last sequence number 4,
      "8f020400" "000000000900000000000000",     // language 9 in block 0
  });
  // clang-format on
  ASSERT_EQ(want.size(), 5u) << want.front();
  ASSERT_EQ(encoder.Packs().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(pack_hex(encoder.Packs()[i]), want[i]) << i;

  // Five packs repeat over five entries of four packs each, continuing after the last.
  ASSERT_EQ(encoder.GetEntries().size(), 5u);
  uint8_t rw[72];
  encoder.GetEntries()[1]->ExtractRW(rw);
  EXPECT_EQ(hex(rw, 72), want[4] + want[0] + want[1] + want[2]);
}

TEST(CdText, LongTextContinuesWithItsCharacterPosition) {
  TableSource source;
  source.tracks = 1;
  source.title(0, std::string(20, 'T'));
  CCdTextEncoder encoder(source);
  encoder.Build();
  ASSERT_GE(encoder.Packs().size(), 2u);
  EXPECT_EQ(encoder.Packs()[0][3], 0x00);
  EXPECT_EQ(encoder.Packs()[1][3], 0x0C);
  EXPECT_EQ(encoder.Packs()[1][2], 1);
}

TEST(CdText, EntryCountFillsWholeEntries) {
  // A title of n x 12 - 1 characters takes n packs; three size packs follow.
  const struct {
    size_t text_packs;
    size_t entries;
  } cases[] = {{7, 5}, {5, 2}, {4, 7}};
  for (const auto& c : cases) {
    TableSource source;
    source.title(0, std::string(c.text_packs * 12 - 1, 'x'));
    CCdTextEncoder encoder(source);
    encoder.Build();
    EXPECT_EQ(encoder.Packs().size(), c.text_packs + 3);
    EXPECT_EQ(encoder.GetEntries().size(), c.entries) << c.text_packs;
  }
}

TEST(CdText, BinaryItemsNumberTheirPieces) {
  TableSource source;
  source.tracks = 1;
  source.items[{0, 0, cd_text_genre}] = CdTextItem::Genre(0, 0x0102, std::string(17, 'g'));
  CdTextItem toc;
  toc.binary = true;
  toc.type = cd_text_toc;
  toc.data.assign(30, 0x11);
  source.items[{0, 0, cd_text_toc}] = toc;
  CCdTextEncoder encoder(source);
  encoder.Build();
  ASSERT_EQ(encoder.Packs().size(), 5u + 3u);
  std::vector<std::string> headers;
  for (size_t i = 0; i < 5; ++i) headers.push_back(hex(encoder.Packs()[i].data(), 4));
  // Genre: piece 1 continues at character 10; TOC: byte 1 is 0, then piece x 4 - 3.
  EXPECT_EQ(headers,
            (std::vector<std::string>{"87000000", "8700010a", "88000200", "88010300", "88050400"}));
  EXPECT_EQ(hex(encoder.Packs()[0].data() + 4, 3), "010267");
  EXPECT_EQ(encoder.Packs()[4][4 + 6], 0);  // the last piece is zero-filled
}

TEST(CdText, NoItemsNoPacks) {
  TableSource source;
  source.tracks = 3;
  CCdTextEncoder encoder(source);
  EXPECT_TRUE(encoder.Build());
  EXPECT_TRUE(encoder.Packs().empty());
  EXPECT_TRUE(encoder.GetEntries().empty());
}

}  // namespace
}  // namespace qr::disc::testing
