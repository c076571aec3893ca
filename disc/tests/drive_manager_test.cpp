// Finding the drives through the drive map, and the class the writer selection gives each.
#include <cerrno>

#include "disc/burner_select_table.h"
#include "disc/cd_writer.h"
#include "disc/drive_manager.h"
#include "disc/tests/emulated_drive_fixture.h"
#include "disc/writer_selection.h"

namespace qr::disc::testing {
namespace {

class Discovery : public EmulatedDrives {};

TEST_F(Discovery, DrivesAreFoundInLetterOrder) {
  const std::string g = writer("g", {"product=SECOND"});
  const std::string e = writer("e", {"product=FIRST"});
  const std::string failing = writer("f", {"product=BROKEN", "sense_at=1:4/44/00"});
  map({{'G', g}, {'E', e}, {'F', failing}, {'H', ""}, {'I', root_.path() + "/none"}});
  DriveManager manager;
  ASSERT_TRUE(manager.Initialize(false, &log_, false));
  ASSERT_EQ(manager.GetDriveCount(), 2);
  EXPECT_EQ(manager.GetDrive(0)->GetLetter(), 'E');
  EXPECT_EQ(manager.GetDrive(0)->GetProduct(), "FIRST");
  EXPECT_EQ(manager.GetDrive(1)->GetLetter(), 'G');
  // The count is 2, so index 2 is the first one past the end; out-of-range indexes give null.
  EXPECT_EQ(manager.GetDrive(2), nullptr);
  EXPECT_EQ(manager.GetDrive(0xFFFF), nullptr);
}

TEST_F(Discovery, ADeviceThatCannotBeOpenedReportsTheSystemError) {
  map({{'E', "/dev/qr-no-such-sg"}});
  CCDDrive drive;
  EXPECT_FALSE(drive.Initialize(&transport_, 'E', &log_));
  const DriveErrorRecord& error = drive.GetErrorRecord();
  EXPECT_EQ(error.code, drive_system_call_failed);
  EXPECT_EQ(error.key, sense_key_system);
  // A system error number is split over the two sense bytes, high byte in asc. ENOENT is 2 on
  // Linux, so asc is 0 and ascq is 2.
  EXPECT_EQ(error.asc << 8 | error.ascq, ENOENT);
  map({{'E', ""}});
  EXPECT_FALSE(drive.Initialize(&transport_, 'E', &log_));  // a CD-ROM letter without device
}

// Success only says that the enumeration ran, so a caller has to look at the count as well.
TEST_F(Discovery, NoDrivesIsNoFailure) {
  map({});
  DriveManager manager;
  EXPECT_TRUE(manager.Initialize(false, &log_, false));
  EXPECT_EQ(manager.GetDriveCount(), 0);
}

TEST_F(Discovery, LoggingTracesTheEnumeration) {
  const std::string e = writer("e", {"vendor=QUORLITH", "product=FIRST"});
  const std::string failing = writer("f", {"sense_at=1:4/44/00"});
  map({{'E', e}, {'F', failing}});
  const std::string path = root_.path() + "/disc.log";
  ASSERT_TRUE(log_.Open(path));
  DriveManager manager;
  ASSERT_TRUE(manager.Initialize(true, &log_, false));
  // Closed before the file is read, so that buffered text has reached it.
  log_.Close();
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Tamberly Log Version - 1.015C\n"), std::string::npos);
  // One search string spans both lines, so it also checks that nothing is logged between them.
  EXPECT_NE(text.find("CDController Drive Found - E:\nCCDDrive::GetInquiryData - Success.  - E:"),
            std::string::npos);
  EXPECT_NE(text.find("Drive Capabilities E: QUORLITH FIRST\n 0x2a 0x18"), std::string::npos);
  EXPECT_NE(text.find("CDController Drive Initialized - E:\n" + std::string(55, '-')),
            std::string::npos);
  // F's failure is logged, yet Initialize returned true above: one bad drive does not spoil the
  // others.
  EXPECT_NE(text.find("CDController Drive Init Failed - F:\n"), std::string::npos);
}

enum Made { plain, cd_mmc, dvd };

// CDVDWriter is tried first, so an object that is of both classes counts as dvd. A drive of
// neither writer class is plain.
Made made_of(const CCDDrive* d) {
  if (dynamic_cast<const CDVDWriter*>(d)) return dvd;
  if (dynamic_cast<const CCDWriterMMC*>(d)) return cd_mmc;
  return plain;
}

// The cases fix the order of the rules. A listed mmc-writer row wins, even over DVD writing and
// without any write capability. Otherwise the capabilities decide: DVD-R, DVD-RW or DVD-RAM
// writing gives the DVD class, DVD+RW does so only together with CD-R, and CD writing alone gives
// the MMC class. A row of another driver does not stop this, and "hp" does not match the row for
// "HP".
TEST_F(Discovery, WriterSelection) {
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    Made expected;
  } cases[] = {
      {"listed mmc-writer without writing", {"vendor=HP", "product=CD-Writer+ 9600"}, cd_mmc},
      {"listed mmc-writer with DVD writing",
       {"vendor=HP", "product=CD-Writer+ 9600", "writes=cdr,dvdr"}, cd_mmc},
      {"vendor compared case-sensitively", {"vendor=hp", "product=CD-Writer+ 9600"}, plain},
      {"vendor case differs, CD writer", {"vendor=hp", "product=CD-Writer+ 9600", "writes=cdr"},
       cd_mmc},
      {"other driver's row, DVD-R writer",
       {"vendor=PIONEER", "product=DVD-303", "writes=cdr,dvdr"}, dvd},
      {"other driver's row, DVD-RW writer", {"vendor=PIONEER", "product=DVD-303",
                                             "writes=cdr,dvdrw"}, dvd},
      {"DVD+RW writer", {"writes=cdr,dvdprw"}, dvd},
      {"DVD-RAM writer only", {"writes=dvdram"}, dvd},
      {"DVD+RW only", {"writes=dvdprw"}, plain},
      {"CD writer", {"writes=cdr,cdrw"}, cd_mmc},
      {"reader", {}, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto prepared = drive(c.settings);
    auto chosen = SelectWriter(*prepared);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(made_of(chosen.get()), c.expected);
    // The chosen object has to carry over the identity and capabilities of the drive it was
    // selected from.
    EXPECT_EQ(chosen->GetProduct(), prepared->GetProduct());
    EXPECT_EQ(chosen->GetLetter(), 'E');
    EXPECT_EQ(chosen->HasCapability(cap_cd_r_write), prepared->HasCapability(cap_cd_r_write));
  }
}

TEST(BurnerTable, RowsAndLongestMatch) {
  size_t rows = 0, mmc = 0;
  // A row with a null driver ends the table and is not counted.
  for (const BurnerSelectRow* r = BurnerSelectTable; r->driver; ++r, ++rows)
    mmc += std::string(r->driver) == "mmc-writer";
  // The exact counts catch a lost or doubled row, so a deliberate change to the table has to
  // change them too.
  EXPECT_EQ(rows, 184u);
  EXPECT_EQ(mmc, 104u);
  // SONY "CD-ROM" (another driver) and the longer "CD-ROM CDU31A-02" (mmc-writer) both match.
  const BurnerSelectRow* row = FindBurnerRow("SONY", "CD-ROM CDU31A-02");
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->driver, "mmc-writer");
  row = FindBurnerRow("SONY", "CD-ROM CDU-76");
  ASSERT_NE(row, nullptr);
  // This product departs from "CD-ROM CDU31A-02" after "CDU", so the longer mmc-writer row must
  // not be picked.
  EXPECT_STREQ(row->driver, "class-b");
  // Two equal rows: the earlier one stays (the first PX-W1210 row has no options).
  row = FindBurnerRow("PLEXTOR", "CD-R   PX-W1210A");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->options, 0u);
  // "CD-ROM" matches under SONY, but the vendor has to match as well, and an unlisted one gives
  // null.
  EXPECT_EQ(FindBurnerRow("NOBODY", "CD-ROM"), nullptr);
}

}  // namespace
}  // namespace qr::disc::testing
