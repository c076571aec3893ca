// The writers on emulated CD and DVD media: a track-at-once write in chunks with its
// progress notices, the image reading back with isoinfo, cancel, refusal of a second start,
// sources that fail, and erasing rewritable media.
#include <cstdio>
#include <fstream>

#include "disc/image_file_track.h"
#include "disc/iso_image_builder.h"
#include "disc/tests/image_fixture.h"
#include "disc/tests/writer_fixture.h"

namespace qr::disc::testing {
namespace {

constexpr uint32_t block = 2048;

class Writers : public WriterTest {
 protected:
  // An image file of `blocks` blocks, each filled with its own number's low byte.
  std::string image_file(uint32_t blocks) {
    const std::string path = root_.make("images") + "/track" + std::to_string(blocks) + ".img";
    std::ofstream out(path, std::ios::binary);
    for (uint32_t b = 0; b < blocks; ++b) out << std::string(block, char(b & 0xFF));
    return path;
  }
  // Writes one image-file track and waits for the end; the end's notice code.
  int32_t write_file(CCDWriter& w, const std::string& path) {
    CImageFileTrack track;
    EXPECT_TRUE(track.SetImageFile(path, block));
    CTrackList list;
    list.InsertTrack(&track, 0);
    if (!w.StartWrite(write_track_at_once, &list, &sink_)) return -1;
    const int32_t end = sink_.WaitForEnd();
    w.Join();
    return end;
  }

  RecordingSink sink_;
};

TEST_F(Writers, TrackIsWrittenInChunksWithProgress) {
  struct Case {
    const char* kind;
    uint32_t per_command;
  } cases[] = {{"cdr", 27}, {"dvdpr", 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    sink_.notices.clear();
    auto w = writer(c.kind);
    const std::string path = image_file(1000);
    ASSERT_EQ(write_file(*w, path), notice_complete) << w->GetErrorDetails().message;
    const uint32_t commands = (1000 + c.per_command - 1) / c.per_command;
    EXPECT_EQ(sink_.Count(notice_progress), commands + 1);  // one at 0, one per command
    EXPECT_EQ(sink_.notices.front().code, notice_preparing);
    EXPECT_EQ(sink_.Count(notice_closing_track), 1u);
    std::ifstream in(path, std::ios::binary);
    const std::string want((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(medium().substr(0, want.size()), want);
  }
}

TEST_F(Writers, NoTracksEndsWithWriteError4) {
  auto w = writer("cdr");
  CTrackList list;
  ASSERT_TRUE(w->StartWrite(write_track_at_once, &list, &sink_));
  EXPECT_EQ(sink_.WaitForEnd(), notice_error);
  w->Join();
  EXPECT_EQ(w->GetErrorDetails().number, write_error_no_tracks);
  EXPECT_EQ(w->GetErrorDetails().message, "No tracks to write.");
}

TEST_F(Writers, SourceEndingEarlyIsAWriteError) {
  auto w = writer("cdr");
  const std::string path = image_file(100);
  CImageFileTrack track;
  ASSERT_TRUE(track.SetImageFile(path, block));
  std::remove(path.c_str());  // the source cannot be opened when the write reads it
  CTrackList list;
  list.InsertTrack(&track, 0);
  ASSERT_TRUE(w->StartWrite(write_track_at_once, &list, &sink_));
  EXPECT_EQ(sink_.WaitForEnd(), notice_error);
  w->Join();
  EXPECT_EQ(w->GetErrorDetails().number, write_error_read_buffer);
}

TEST_F(Writers, CancelStopsTheWriteAndUnlocksTheDrive) {
  auto w = writer("cdr");
  sink_.on_notice = [&](const WriterNotice& n) {
    if (n.code == notice_progress && n.current > 0) w->Cancel();
  };
  EXPECT_EQ(write_file(*w, image_file(1000)), notice_cancelled);
  EXPECT_EQ(sink_.Count(notice_complete), 0u);
  EXPECT_LT(sink_.Count(notice_progress), 5u);
  EXPECT_TRUE(w->Eject(false));  // not locked any more
}

// A write the disc cannot take fails with the drive's own error in the details.
TEST_F(Writers, AFailedWriteCarriesTheDrivesError) {
  auto w = writer("cdr", {"capacity=600"});
  EXPECT_EQ(write_file(*w, image_file(1000)), notice_error);
  const WriterErrorDetails& details = w->GetErrorDetails();
  EXPECT_NE(details.number, write_error_none);
  EXPECT_NE(details.message, WriterErrorDetails::no_error);
  EXPECT_NE(details.drive.code, drive_no_error);
  EXPECT_EQ(details.drive.key, 5);  // illegal request: past the disc's end
  EXPECT_NE(std::string(details.drive.text), "SENSE KEY: 0 ASC: 0 ASCQ: 0");
  EXPECT_TRUE(w->Eject(false));  // unlocked after a failure too
}

// A list cached into an image file first: a cancel ends the write with its notice and the
// cache file is gone.
TEST_F(Writers, CancelOfACachedListDeletesTheCache) {
  auto w = writer("cdr");
  // The list's files by their names on C:, as the library names every file it opens.
  image_file(300);
  const std::string images = image_file(400).substr(0, image_file(400).rfind('/'));
  ::setenv("QR_DRIVES", (std::string(getenv("QR_DRIVES")) + "C=" + images + ";").c_str(), 1);
  fs::reload_drive_map();
  CImageFileTrack first, second;
  ASSERT_TRUE(first.SetImageFile("C:\\track300.img", block));
  ASSERT_TRUE(second.SetImageFile("C:\\track400.img", block));
  CTrackList list;
  list.InsertTrack(&first, 0);
  list.InsertTrack(&second, 1);
  list.SetImageFile("C:\\list.isf");
  list.SetCacheFirst(true);
  sink_.on_notice = [&](const WriterNotice& n) {
    if (n.code == notice_progress && n.track_number == 2 && n.current > 0) w->Cancel();
  };
  ASSERT_TRUE(w->StartWrite(write_track_at_once, &list, &sink_));
  EXPECT_EQ(sink_.WaitForEnd(), notice_cancelled) << w->GetErrorDetails().message;
  w->Join();
  EXPECT_FALSE(std::ifstream(images + "/list.isf").good());
  EXPECT_FALSE(sink_.caches.empty());
  EXPECT_TRUE(w->Eject(false));
}

TEST_F(Writers, SecondStartOnTheDriveIsRefused) {
  auto w = writer("cdr");
  CCDWriterMMC other(static_cast<const CCDDrive&>(*w));  // another object (as of another process) on the same drive
  std::mutex gate;
  gate.lock();
  sink_.on_notice = [&](const WriterNotice& n) {
    if (n.code == notice_preparing) {
      gate.lock();
      gate.unlock();
    }
  };
  CImageFileTrack track;
  ASSERT_TRUE(track.SetImageFile(image_file(10), block));
  CTrackList list;
  list.InsertTrack(&track, 0);
  ASSERT_TRUE(w->StartWrite(write_track_at_once, &list, &sink_));
  RecordingSink second;
  EXPECT_FALSE(w->StartWrite(write_track_at_once, &list, &second));
  EXPECT_FALSE(w->StartErase(&second, true, 60));
  EXPECT_FALSE(other.StartErase(&second, true, 60));
  gate.unlock();
  EXPECT_EQ(sink_.WaitForEnd(), notice_complete);
  w->Join();
  ASSERT_TRUE(other.StartErase(&second, true, 60));  // free again once the write ended
  EXPECT_EQ(second.WaitForEnd(), notice_error);        // a CD-R cannot be blanked
  other.Join();
}

TEST_F(Writers, IsoImageReadsBackFromEachMedium) {
  for (const char* kind : {"cdr", "cdrw", "dvdr", "dvdrw", "dvdpr", "dvdprw", "dvdram"}) {
    SCOPED_TRACE(kind);
    sink_.notices.clear();
    auto w = writer(kind);
    const std::string src = root_.make(std::string("src_") + kind);
    std::ofstream(src + "/set.qbk") << std::string(300000, 'q');
    ::setenv("QR_DRIVES", (std::string(getenv("QR_DRIVES")) + "C=" + src + ";").c_str(), 1);
    fs::reload_drive_map();
    CIsoImageBuilder image;
    image.SetImageCacheFile("C:\\Quorlith.isf");
    image.SetVolumeId("Quorlith");
    image.SetJoliet(true);
    ASSERT_TRUE(image.InsertItem("C:\\set.qbk", "\\set.qbk"));
    image.Layout(false);
    CTrackList list;
    list.InsertTrack(&image, 0);
    ASSERT_TRUE(w->StartWrite(write_track_at_once, &list, &sink_));
    ASSERT_EQ(sink_.WaitForEnd(), notice_complete) << w->GetErrorDetails().message;
    w->Join();
    const std::string img = shell_quoted(folder_ + "/medium.img");
    const command_result info = run("isoinfo -d -i " + img);
    EXPECT_NE(info.output.find("Volume id: QUORLITH"), std::string::npos) << info.output;
    const command_result list_out = run("isoinfo -J -l -i " + img);
    EXPECT_NE(list_out.output.find("set.qbk"), std::string::npos) << list_out.output;
  }
}

TEST_F(Writers, EraseEndsWithItsNoticeWhateverTheOutcome) {
  struct Case {
    const char* kind;
    bool quick;
    int32_t end;
  } cases[] = {{"cdrw", true, notice_erase_complete},   {"cdrw", false, notice_erase_complete},
               {"dvdrw", true, notice_erase_complete},  {"dvdrw", false, notice_erase_complete},
               {"dvdprw", true, notice_erase_complete}, {"dvdram", false, notice_erase_complete},
               {"cdr", true, notice_error}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.quick ? " quick" : " full"));
    sink_.notices.clear();
    auto w = writer(c.kind, {"capacity=20000"});
    ASSERT_TRUE(w->StartErase(&sink_, c.quick, 60));
    EXPECT_EQ(sink_.WaitForEnd(), c.end) << w->GetErrorDetails().message;
    w->Join();
    EXPECT_EQ(sink_.notices.front().code, notice_erasing);
  }
}

}  // namespace
}  // namespace qr::disc::testing
