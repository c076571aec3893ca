// Tracks, track lists, data sources and their cache copies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "disc/disc_codes.h"
#include "disc/image_file_track.h"
#include "disc/msf.h"
#include "disc/path_tokenizer.h"
#include "disc/track_list.h"
#include "disc/tests/image_fixture.h"
#include "disc/tests/memory_source.h"

namespace qr::disc::testing {
namespace {

// Works the conversions on one value: 2 x 4500 + 30 x 75 + 74 is 11324 frames, at 75 frames a
// second. The address lies 150 lower, at 11174.
TEST(Msf, FramesSecondsAndMinutes) {
  const CMsf msf(2, 30, 74);
  EXPECT_EQ(2u * 4500 + 30 * 75 + 74, msf.Frames());
  EXPECT_EQ("02:30:74", msf.Text());
  EXPECT_EQ(int32_t(msf.Frames()) - 150, msf.Address());
  EXPECT_EQ(uint64_t(msf.Frames()) * 588, msf.AudioSamples());
  // One more frame makes 11325, exactly 151 seconds, so the carry runs from frames into seconds.
  const CMsf sum = msf + CMsf(1);
  EXPECT_EQ("02:31:00", sum.Text());
  EXPECT_EQ("02:30:73", (msf - CMsf(1)).Text());
}

TEST(TrackCodes, IsrcAndMcnAreCheckedWhole) {
  memory_source track("");
  EXPECT_TRUE(track.SetISRC("AB1CD0123456"));
  EXPECT_STREQ("AB1CD0123456", track.GetISRC());
  EXPECT_EQ("AB", track.IsrcCountry());
  EXPECT_EQ("1CD", track.IsrcOwner());
  EXPECT_EQ("01", track.IsrcYear());
  EXPECT_EQ("23456", track.IsrcSerial());
  // The first text is one character short, the second has a letter among the last seven digits,
  // the third a dash among the first five characters. A refused text also drops the ISRC stored
  // before it, so the getter gives null and not the old code.
  for (const char* bad : {"AB1CD012345", "AB1CD012345X", "AB-CD0123456"}) {
    EXPECT_FALSE(track.SetISRC(bad)) << bad;
    EXPECT_EQ(nullptr, track.GetISRC()) << bad;
  }
  CTrackList list;
  EXPECT_TRUE(list.SetMCN("0123456789012"));
  EXPECT_STREQ("0123456789012", list.GetMCN());
  // Digits are counted from 0, so index 2 of this MCN is its third digit.
  EXPECT_EQ(2, list.McnDigit(2));
  EXPECT_FALSE(list.SetMCN("012345678901"));
  EXPECT_EQ(nullptr, list.GetMCN());
  path_tokenizer tokens;
  // Repeated and trailing separators give no empty tokens, so just a and b are counted; an index
  // past the last token yields an empty string.
  EXPECT_EQ(2u, tokens.Tokenize("\\\\a\\\\b\\"));
  EXPECT_EQ("b", tokens.GetToken(1));
  EXPECT_EQ("", tokens.GetToken(2));
}

TEST(TrackList, InsertMoveAndRemoveRenumberAndPlaceTracks) {
  // The sources fill 2, 1 and 3 blocks of 2048 bytes, which gives the frame counts checked below.
  memory_source a(std::string(4096, 'a')), b(std::string(2048, 'b')), c(std::string(6144, 'c'));
  CTrackList list;
  EXPECT_FALSE(list.InsertTrack(nullptr, 0));
  EXPECT_TRUE(list.InsertTrack(&a, 0));
  // A position past the end appends, while position 1 puts the track first, so the order becomes
  // c, a, b with starts 0, 3 and 5.
  EXPECT_TRUE(list.InsertTrack(&b, 7));
  EXPECT_TRUE(list.InsertTrack(&c, 1));
  ASSERT_EQ(3u, list.TrackCount());
  EXPECT_EQ(&c, list.GetTrack(1));
  EXPECT_EQ(1, c.GetTrackNumber());
  EXPECT_EQ(2, a.GetTrackNumber());
  EXPECT_EQ(3, b.GetTrackNumber());
  EXPECT_EQ(0u, c.GetStart().Frames());
  EXPECT_EQ(3u, a.GetStart().Frames());
  EXPECT_EQ(5u, b.GetStart().Frames());
  // Moving the third track to the front gives b, c, a; b is one block long, so c now starts at 1.
  EXPECT_TRUE(list.MoveTrack(3, 1));
  EXPECT_EQ(&b, list.GetTrack(1));
  EXPECT_EQ(1u, c.GetStart().Frames());
  EXPECT_FALSE(list.MoveTrack(0, 1));
  EXPECT_EQ(6u, list.ComputeTotalSize());
  EXPECT_FALSE(list.RemoveTrack(4));
  // With b gone, c moves back to frame 0 and number 3 no longer exists.
  EXPECT_TRUE(list.RemoveTrack(1));
  EXPECT_EQ(nullptr, list.GetTrack(3));
  EXPECT_EQ(0u, c.GetStart().Frames());
}

TEST(TrackList, StreamsTracksInTurnNeverMixingTwo) {
  memory_source a(std::string(3000, 'a')), b(std::string(1000, 'b'));
  CTrackList list;
  list.InsertTrack(&a, 0);
  list.InsertTrack(&b, 0);
  ASSERT_TRUE(list.Open(std::string()));
  std::string all;
  uint8_t chunk[2048];
  bool stop = false;
  for (size_t n; (n = list.Read(chunk, sizeof chunk, stop)) > 0;) {
    const std::string part(reinterpret_cast<char*>(chunk), n);
    // A chunk holds bytes of one track: the read that reaches the end of a comes back short and is
    // not topped up from b.
    EXPECT_TRUE(part.find_first_not_of(part[0]) == std::string::npos);
    all += part;
  }
  list.Close();
  EXPECT_EQ(std::string(3000, 'a') + std::string(1000, 'b'), all);
  EXPECT_FALSE(stop);
  b.refuse_open = true;
  ASSERT_TRUE(list.Open(std::string()));
  size_t total = 0;
  for (size_t n; (n = list.Read(chunk, sizeof chunk, stop)) > 0;) total += n;
  // The second track could not be opened: the stream ends early and says so.
  EXPECT_EQ(3000u, total);
  EXPECT_TRUE(stop);
}

class CacheCopy : public image_test {};

TEST_F(CacheCopy, CopiesTheWholeSourceIntoAPrivateFile) {
  struct notices : CacheStatusSink {
    void OnCacheStatus(const cache_status& s) override { codes.push_back(s.code); last = s; }
    std::vector<int32_t> codes;
    cache_status last;
  } sink;
  memory_source source(std::string(20000, 's'));
  ASSERT_TRUE(source.Setup(win("copy.img"), "", &sink));
  EXPECT_EQ(std::string(20000, 's'), get("copy.img"));
  EXPECT_EQ(cache_opening, sink.codes.front());
  EXPECT_EQ(cache_closing, sink.codes.back());
  EXPECT_EQ(100, sink.last.percent);
  EXPECT_EQ(0, sink.last.reserved);
  struct stat st {};
  ASSERT_EQ(0, ::stat(host("copy.img").c_str(), &st));
  // The copy may be read and written by its owner alone.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // A link planted where the copy goes is replaced, never written through.
  write("target.txt", "keep me");
  std::filesystem::remove(host("copy.img"));
  std::filesystem::create_symlink(host("target.txt"), host("copy.img"));
  ASSERT_TRUE(source.Setup(win("copy.img"), "", nullptr));
  EXPECT_EQ("keep me", get("target.txt"));
  EXPECT_FALSE(std::filesystem::is_symlink(host("copy.img")));
}

TEST_F(CacheCopy, AStoppedOrUnopenedSourceIsNoSuccess) {
  memory_source stops(std::string(50000, 's'));
  // A source that stops partway makes Setup fail, yet it must still be closed, and just once.
  stops.stop_after = 16384;
  EXPECT_FALSE(stops.Setup(win("stopped.img"), "", nullptr));
  EXPECT_EQ(1, stops.closes);
  memory_source refuses("x");
  refuses.refuse_open = true;
  EXPECT_FALSE(refuses.Setup(win("refused.img"), "", nullptr));
  EXPECT_FALSE(stops.Setup(win("no\\such\\folder\\x.img"), "", nullptr));
}

TEST_F(CacheCopy, ImageFileTrackTakesTheFileBlocks) {
  write("two-k.img", std::string(2048, 'k'));
  write("empty.img", "");
  CImageFileTrack track;
  EXPECT_TRUE(track.SetImageFile(win("two-k.img"), 2048));
  EXPECT_EQ(1u, track.GetLength().Frames());
  // An empty file and a missing one both come to 0 blocks, which counts as a refusal.
  EXPECT_FALSE(track.SetImageFile(win("empty.img"), 2048));
  EXPECT_FALSE(track.SetImageFile(win("missing.img"), 2048));
  EXPECT_EQ(1u, CTrack::FileBlocks(win("two-k.img"), 2048));
  CTrackList list;
  // The track still streams two-k.img: the two refused calls above are expected to leave the
  // earlier file in place.
  list.InsertTrack(&track, 0);
  ASSERT_TRUE(list.Setup(win("copy.img"), "", nullptr));
  EXPECT_EQ(std::string(2048, 'k'), get("copy.img"));
  // Image file mode streams a prepared file instead of the tracks.
  list.SetImageFileMode(true);
  list.SetImageFile(win("copy.img"));
  ASSERT_TRUE(list.Setup(win("again.img"), "", nullptr));
  EXPECT_EQ(std::string(2048, 'k'), get("again.img"));
}

}  // namespace
}  // namespace qr::disc::testing
