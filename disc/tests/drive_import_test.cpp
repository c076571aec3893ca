// Multisession through an emulated CD-R: a session written with WRITE(10) reads back with
// isoinfo from the disc image, the import reads it from the drive, and a second session
// built on it carries both sessions' files.
#include <fstream>

#include "disc/cd_drive.h"
#include "disc/disc_log_file.h"
#include "disc/import_iso_track.h"
#include "disc/iso_image_builder.h"
#include "disc/tests/image_fixture.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/mmc_opcodes.h"

namespace qr::disc::testing {
namespace {

constexpr size_t block = 2048;
// 32 blocks of 2,048 bytes make 65,536 bytes for one WRITE(10).
constexpr uint32_t blocks_per_write = 32;

class DriveImport : public image_test {
 protected:
  // The order matters: the emulated writer's folder and settings exist before the drive map names
  // them, the map is reloaded before anything opens drive E, and the transport is initialized
  // before the drive that uses it.
  void SetUp() override {
    image_test::SetUp();
    writer_ = root_.make("writer");
    std::ofstream(writer_ + "/device.ini") << "type=mmc\nwrites=cdr\n";
    std::ofstream(writer_ + "/medium.txt") << "kind=cdr\n";
    ::setenv("QR_DRIVES",
             ("C=" + root_.path() + ";E=" + root_.make("mnt") + ",type=cdrom,device=" + writer_)
                 .c_str(),
             1);
    fs::reload_drive_map();
    ASSERT_TRUE(transport_.Initialize(&log_));
    ASSERT_TRUE(drive_.Initialize(&transport_, 'E', &log_));
    write("one/first.txt", "first session\n");
    write("one/Docs/report.doc", std::string(70000, 'r'));
    write("two/second.txt", "second session\n");
  }

  // Sends a CDB straight to the drive's address. The direction follows from the buffer: any data
  // is sent to the drive, so this helper cannot read from it.
  bool command(std::vector<uint8_t> cdb, uint8_t* data = nullptr, size_t length = 0) {
    DriveAddress address = drive_.Address();
    uint8_t sense[transport_sense_size] = {};
    return transport_.Execute(cdb.data(), address, uint8_t(cdb.size()), data, length,
                              data != nullptr, sense, 30);
  }
  // Writes the image file at `address` and closes the session, leaving the disc open.
  void record(const std::string& name, uint32_t address) {
    std::string bytes = get(name);
    // WRITE(10) counts whole blocks, and the divisions below would silently drop a partial one.
    ASSERT_EQ(bytes.size() % block, 0u);
    // The last command takes what is left: an image of 70 blocks goes out as 32, 32 and 6.
    for (size_t at = 0; at < bytes.size(); at += blocks_per_write * block) {
      const size_t n = std::min(bytes.size() - at, size_t(blocks_per_write) * block);
      std::vector<uint8_t> cdb(10, 0);
      cdb[0] = scsi::mmc_write10;
      // Bytes 2 to 5 hold the block address and bytes 7 and 8 the block count, both big-endian.
      // The address advances with the offset, so the writes are contiguous.
      scsi::put_be(&cdb[2], 4, address + at / block);
      scsi::put_be(&cdb[7], 2, n / block);
      ASSERT_TRUE(command(cdb, reinterpret_cast<uint8_t*>(bytes.data()) + at, n));
    }
    uint8_t page[write_page_buffer] = {};
    size_t length = 0;
    ASSERT_TRUE(drive_.GetWriteModePage(page, length, 0));
    // Sets both bits of the multi-session field, which lets another session follow. The page has
    // to be set before the close command, since the close acts on it; with the field at 0 the disc
    // would be finalised and the second session refused.
    page[3] |= 0xC0;
    ASSERT_TRUE(drive_.SetWriteModePage(page, length));
    // Function 2 closes the session. The immediate bit in byte 1 is clear, so the command returns
    // once the close is done.
    ASSERT_TRUE(command({scsi::mmc_close_track_session, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
  }
  std::string listing(uint32_t start) {
    return run("isoinfo -J -l -T " + std::to_string(start) + " -i " +
               shell_quoted(writer_ + "/medium.img"))
        .output;
  }

  std::string writer_;
  // Members are destroyed in reverse order, so drive_ goes before the transport and the log whose
  // addresses it was given.
  DiscLogFile log_;
  DiscTransport transport_;
  CCDDrive drive_;
};

// Writes session 1, reads it back through the importer into a second builder, adds one folder and
// appends the result. The last listing starts at session 2 alone, so finding session 1's names
// there proves that the import carried them over.
TEST_F(DriveImport, SessionsWrittenToTheDriveImportBack) {
  CIsoImageBuilder first;
  prepare(first);
  ASSERT_TRUE(first.InsertFolder(win("one\\*.*"), "\\"));
  ASSERT_TRUE(build(first, "s1.iso"));
  record("s1.iso", 0);
  EXPECT_NE(listing(0).find("first.txt;1"), std::string::npos) << listing(0);

  ASSERT_TRUE(drive_.ReadDiscInfo());
  EXPECT_EQ(drive_.GetDiscInfoRecord().GetDiscStatus(), disc_appendable);
  const uint32_t second = drive_.GetNextWritableAddress();
  // The emulated medium leaves no gap between sessions, so the next writable address is simply the
  // first image's block count.
  EXPECT_EQ(second, get("s1.iso").size() / block);

  CIsoImageBuilder next;
  prepare(next);
  CImportISOTrack importer;
  ASSERT_TRUE(importer.ImportFromDisc(&drive_, 0, &next, true)) << importer.LastError();
  EXPECT_TRUE(next.HasFile("\\first.txt"));
  ASSERT_TRUE(next.InsertFolder(win("two\\*.*"), "\\"));
  // Extents in an ISO image are absolute disc addresses. Without this base, set before the build,
  // the new session's records would point into session 1.
  next.SetInitialLBA(second);
  ASSERT_TRUE(build(next, "s2.part"));
  record("s2.part", second);

  const std::string both = listing(second);
  for (const char* name : {"first.txt;1", "report.doc;1", "second.txt;1"})
    EXPECT_NE(both.find(name), std::string::npos) << name << "\n" << both;
  ASSERT_TRUE(drive_.ReadTableOfContents());
  EXPECT_EQ(drive_.GetTocRecord().GetLastTrack(), 2);
  // Each session was written as one track, so track 2 starts where session 2 does.
  EXPECT_EQ(drive_.GetTocRecord().GetTrackStart(2), second);
}

}  // namespace
}  // namespace qr::disc::testing
