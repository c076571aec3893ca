// The tables a drive object builds at load: matching, describing new devices from the
// master table and teaching drives.xml about them.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "devices/scsi/drive_matching.h"
#include "devices/scsi/tape_tables.h"
#include "devices/scsi/tests/scsi_fixture.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/tests/pipe_release.h"

namespace qr::test {
namespace {

class TapeTables : public ScsiDevices {
 protected:
  void SetUp() override {
    ScsiDevices::SetUp();
    map_tables();
  }
  void write_table(const char* name, const std::string& body) {
    std::ofstream(tables_ + "/" + name) << "<?xml version=\"1.0\"?>\n" << body;
  }
  std::string read_table(const char* name) { return qr::testing::read_file(tables_ + "/" + name); }
};

const char* master_lto =
    "<master_table><tapedrive_list>"
    "<tape_drive mfg=\"HP\" mdl=\"Ultrium\" blocktype=\"variable preferred\" min_block=\"512\" "
    "max_block=\"65536\" best_block=\"32768\" options=\"qfa\"><name>HP LTO</name><config_list>"
    "<config modesel=\"00 00 10 08 42 00 00 00 00 00 00 00\" paged=\"no\">Low density</config>"
    "<config modesel=\"00 00 10 08 44 00 00 00 00 00 00 00\" paged=\"no\">High density</config>"
    "<config modesel=\"00 00 10 08 00 00 00 00 00 00 00 00\" paged=\"no\">Default density</config>"
    "</config_list></tape_drive></tapedrive_list></master_table>\n";

TEST_F(TapeTables, NewDriveIsDescribedFromTheMasterAndLearntByTheUserTable) {
  write_table("tapedrv.xml", master_lto);
  configure({tape("lto", {"vendor=HP", "product=Ultrium 3-SCSI"}), tape("other", {"vendor=ACME"})});
  scsi_bus bus(16, 8);
  tape_tables t;
  ASSERT_EQ(t.load(bus), 1);
  ASSERT_EQ(t.matched().drives().size(), 2u);
  const tape_drive_entry& lto = t.matched().drives()[0];
  EXPECT_EQ(lto.name, "Local/HP[00.00.00]");
  EXPECT_EQ(lto.block_size, 32768);
  EXPECT_EQ(lto.options, option_qfa);
  ASSERT_NE(lto.current_config(), nullptr);
  EXPECT_EQ(lto.current_config()->name, "Default density");
  const tape_drive_entry& other = t.matched().drives()[1];  // no master entry: MODE SENSE
  EXPECT_EQ(other.type, block_variable_only);
  EXPECT_EQ(other.block_size, 0);
  EXPECT_EQ(other.current_config()->name, "Default density");
  EXPECT_EQ(t.unknown().drives().size(), 2u);

  const std::string saved = read_table("drives.xml");
  EXPECT_NE(saved.find("<name>Local/HP[00.00.00]</name>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("blocksize=\"32768\""), std::string::npos);
  // The next load finds both in the user table and leaves the file alone.
  std::ofstream(tables_ + "/drives.xml", std::ios::app) << "<!-- untouched -->\n";
  tape_tables again;
  ASSERT_EQ(again.load(bus), 1);
  EXPECT_EQ(again.user().drives().size(), 2u);
  EXPECT_NE(read_table("drives.xml").find("untouched"), std::string::npos);
}

TEST_F(TapeTables, UserAddressesMatchAnyOrOnlyTheirOwnTarget) {
  configure({tape("a", {"vendor=HP", "product=Ultrium"}), tape("b", {"vendor=HP", "product=Ultrium"})});
  write_table("drives.xml",
              "<user_table><tapedrive_list>"
              "<tape_drive mfg=\"HP\" mdl=\"Ultrium\" blocktype=\"any\" blocksize=\"-1\" "
              "local_addr=\"0\"><name>Anywhere</name><config_list><config modesel=\"00\" "
              "paged=\"no\">D</config></config_list><curconfig>D</curconfig></tape_drive>"
              "<tape_drive mfg=\"HP\" mdl=\"Ultrium\" blocktype=\"any\" address=\"000100\" "
              "local_addr=\"0\"><name>Second only</name></tape_drive>"
              "</tapedrive_list></user_table>\n");
  scsi_bus bus(16, 8);
  tape_tables t;
  ASSERT_EQ(t.load(bus), 1);
  std::vector<std::string> names;
  for (const auto& d : t.matched().drives()) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Anywhere", "Anywhere", "Second only"}));
  EXPECT_EQ(t.matched().drives()[0].block_size, 0);  // -1 becomes variable
  EXPECT_EQ(t.user().drives().size(), 2u);  // nothing new: both hardware drives matched
}

// A user table that was not read whole (garbage, far too large, cut short, or holding a value
// that is none of its attribute's) is never written over by a scan that finds a new device:
// it stays byte for byte as it was, and the device is still used.
TEST_F(TapeTables, ADamagedUserTableIsNeverWrittenOver) {
  configure({tape("lto", {"vendor=HP", "product=Ultrium"}), tape("other", {"vendor=ACME"})});
  const std::string whole =
      "<?xml version=\"1.0\"?>\n<user_table><tapedrive_list>"
      "<tape_drive mfg=\"HP\" mdl=\"Ultrium\" blocktype=\"any\" address=\"000000\">"
      "<name>Mine</name></tape_drive></tapedrive_list></user_table>\n";
  std::string odd = whole;
  odd.replace(odd.find("000000"), 6, "zz");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"garbage", "\x01\x02 no table"},
      {"far too large", std::string(table_file_limit + 10, '<')},
      {"cut short", whole.substr(0, whole.size() - 40)},
      {"an odd address", odd},
  };
  scsi_bus bus(16, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(tables_ + "/drives.xml", std::ios::binary | std::ios::trunc) << c.bytes;
    tape_tables t;
    ASSERT_EQ(t.load(bus), 1);
    EXPECT_EQ(t.matched().drives().size(), 2u) << "the devices found are used";
    EXPECT_TRUE(read_table("drives.xml") == c.bytes) << "the table was written over";
  }
  // Read whole, the same table learns the other drive.
  std::ofstream(tables_ + "/drives.xml", std::ios::binary | std::ios::trunc) << whole;
  tape_tables t;
  ASSERT_EQ(t.load(bus), 1);
  EXPECT_NE(read_table("drives.xml").find("<name>Mine</name>"), std::string::npos);
  EXPECT_NE(read_table("drives.xml").find("ACME"), std::string::npos);
}

// Anyone of the group may put a pipe where the user table lies: the load goes on at once
// without it, says which table it left out, and leaves the pipe as it is.
TEST_F(TapeTables, APipeAsTheUserTableIsLeftOutAtOnce) {
  configure({tape("lto", {"vendor=HP", "product=Ultrium"})});
  const std::string pipe = tables_ + "/drives.xml";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  scsi_bus bus(16, 8);
  tape_tables t;
  bool waited = false;
  EXPECT_EQ(qr::testing::read_bounded(pipe, [&] { return t.load(bus); }, waited), 1);
  EXPECT_FALSE(waited) << "the load waited on the pipe";
  EXPECT_EQ(t.matched().drives().size(), 1u) << "the devices found are used";
  EXPECT_NE(t.refusals().find("drives.xml"), std::string::npos) << t.refusals();
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the table was written over";
}

// The user table decides which drives the service offers and how it drives them, and members
// of the group may make names where it lies: a table that is not the reader's own or root's,
// that others may write, or that has a second name, is left out and named, and never written
// over; the drive is still used, as the scan describes it.
TEST_F(TapeTables, ATableItsReaderMayNotTrustIsLeftOutAndKept) {
  configure({tape("lto", {"vendor=HP", "product=Ultrium"})});
  const std::string table = tables_ + "/drives.xml";
  const std::string body =
      "<?xml version=\"1.0\"?>\n<user_table><tapedrive_list>"
      "<tape_drive mfg=\"HP\" mdl=\"Ultrium\" blocktype=\"any\" address=\"000000\" "
      "local_addr=\"0\"><name>Planted</name></tape_drive></tapedrive_list></user_table>\n";
  const struct {
    const char* what;
    std::function<void()> make;
    bool only_as_root;
  } cases[] = {
      {"written by its group", [&] { ::chmod(table.c_str(), 0664); }, false},
      {"a second name", [&] { ::link(table.c_str(), (tables_ + "/other.xml").c_str()); }, false},
      {"another user's", [&] { ::chown(table.c_str(), 65534, 65534); }, true},
  };
  scsi_bus bus(16, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.only_as_root && ::geteuid() != 0) continue;
    ::unlink(table.c_str());
    ::unlink((tables_ + "/other.xml").c_str());
    std::ofstream(table) << body;
    c.make();
    tape_tables t;
    ASSERT_EQ(t.load(bus), 1);
    ASSERT_EQ(t.matched().drives().size(), 1u) << "the device found is used";
    EXPECT_EQ(t.matched().drives()[0].name, "Local/HP[00.00.00]") << "the table was taken";
    EXPECT_NE(t.refusals().find("drives.xml"), std::string::npos) << t.refusals();
    EXPECT_EQ(read_table("drives.xml"), body) << "the table was written over";
  }
}

// The table a load learns a drive into is written by its owner alone, whatever the umask (the
// service's unit gives its group every right the files it makes allow).
TEST_F(TapeTables, ALearntTableIsWrittenByItsOwnerAlone) {
  configure({tape("lto", {"vendor=HP", "product=Ultrium"})});
  scsi_bus bus(16, 8);
  tape_tables t;
  const mode_t kept = ::umask(0007);
  const int loaded = t.load(bus);
  ::umask(kept);
  ASSERT_EQ(loaded, 1);
  struct stat st {};
  ASSERT_EQ(::stat((tables_ + "/drives.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 022, 0u) << std::oct << (st.st_mode & 07777);
  tape_tables again;
  ASSERT_EQ(again.load(bus), 1);
  EXPECT_TRUE(again.refusals().empty()) << again.refusals();
}

TEST_F(TapeTables, NoDevicesNoTables) {
  configure({device("proc", {"type=processor"})});
  scsi_bus bus(16, 8);
  tape_tables t;
  EXPECT_EQ(t.load(bus), 0);
  EXPECT_TRUE(read_table("drives.xml").empty());
}

TEST_F(TapeTables, ChangerOnTheDrivesTargetIsAssociated) {
  const std::string drive = tape("drive", {"vendor=HP", "product=Ultrium"});
  const std::string changer = device("changer", {"type=changer", "vendor=HP", "slots=2",
                                                 "drive0=" + drive});
  ::setenv("QR_SCSI_DEVICES", ("0:3:0=emu:" + drive + ";0:3:1=emu:" + changer).c_str(), 1);
  scsi_bus bus(16, 8);
  tape_tables t;
  ASSERT_EQ(t.load(bus), 1);
  ASSERT_EQ(t.matched().changers().size(), 1u);
  EXPECT_EQ(t.matched().changers()[0].name, "Local/HP[00.03.01]");
  EXPECT_EQ(t.matched().drives()[0].changer_name, "Local/HP[00.03.01]");
  EXPECT_EQ(t.matched().drives()[0].changer_unit, 0);
  EXPECT_NE(read_table("drives.xml").find("<mediachanger_list>"), std::string::npos);
}

TEST_F(TapeTables, ChangerNamingTheDriveInItsElementsIsAssociated) {
  const std::string drive = tape("drive", {"vendor=HP", "product=Ultrium"});
  const std::string changer = device("changer", {"type=changer", "vendor=ADIC", "slots=2",
                                                 "drive0=" + drive, "drive0_address=4:0"});
  ::setenv("QR_SCSI_DEVICES", ("0:4:0=emu:" + drive + ";0:6:0=emu:" + changer).c_str(), 1);
  scsi_bus bus(16, 8);
  tape_tables t;
  ASSERT_EQ(t.load(bus), 1);
  EXPECT_EQ(t.matched().drives()[0].changer_name, "Local/ADIC[00.06.00]");
  EXPECT_EQ(t.matched().drives()[0].changer_unit, 0);
}

TEST(DriveMatching, MasterModelIsAPartAndVendorMustBeEqual) {
  tape_drive_entry master, hardware;
  master.vendor = "HP";
  master.model = "Ultrium";
  hardware.vendor = "HP";
  hardware.model = "Ultrium 5-SCSI";
  hardware.scsi_level = 3;
  EXPECT_TRUE(master_describes(master, hardware));
  master.scsi_level = 4;
  EXPECT_FALSE(master_describes(master, hardware));
  master.scsi_level = 0;
  hardware.vendor = "hp";
  EXPECT_FALSE(master_describes(master, hardware));
  EXPECT_EQ(table_path("C:\\t\\", "drives.xml"), "C:\\t\\drives.xml");
  EXPECT_EQ(table_path("D:mine.xml", "drives.xml"), "D:mine.xml");
  EXPECT_EQ(table_path("mine.xml", "drives.xml"), "~x/mine.xml");
  EXPECT_EQ(default_config({{false, "Low density", {}}, {false, "High density", {}}}), 0);
}

}  // namespace
}  // namespace qr::test
