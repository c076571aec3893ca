// Whole jobs against an emulated tape drive and changer: a backup that goes on on the
// changer's second tape, a restore and a verify reading across both, and an import of the
// tape into an empty catalogue; the catalogue's rows of the tape and its set are read with
// dbfread. The device list shows the drive.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_list.h"
#include "devices/scsi/regparm.h"
#include "devices/tape/tape_waits.h"
#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "engine/tests/engine_fixture.h"
#include "platform/fs/drive_map.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

constexpr char selection[] =
    R"(<inclusions><path><s>D:<s checked="1">src</s></s></path></inclusions>)";
constexpr char tape_device[] =
    R"(<writedevice>tape://Weekly\Nightly</writedevice>)"
    R"(<devinfo devname="Local/QUORLITH[00.03.00]" type="Tape" append="N" autoformat="Y"/>)";

class TapeJobs : public engine_test {
 protected:
  void SetUp() override {
    engine_test::SetUp();
    root_ = program_folder() + "/tape-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fsys::remove_all(root_);
    for (const char* d : {"d", "t", "sysfs"}) fsys::create_directories(root_ + "/" + d);
    fsys::permissions(root_, fsys::perms::all);
    ::setenv("QR_DRIVES", ("C=/;D=" + root_ + "/d;T=" + root_ + "/t").c_str(), 1);
    fs::reload_drive_map();
    // Drive tables on T:, no real SCSI devices, and small tapes: the early warning comes
    // within the fourth data block, so the set goes on on the second tape.
    ::setenv("qtc_master", "T:\\", 1);
    ::setenv("qtc_user", "T:\\", 1);
    ::setenv("QR_SCSI_SYSFS", (root_ + "/sysfs").c_str(), 1);
    const std::string drive = make_device("drive", {"type=tape", "vendor=QUORLITH", "product=Tape",
                                                    "capacity=400000", "early_warning=300000"});
    const std::string changer = make_device("changer", {"type=changer", "vendor=QUORLITH",
                                                        "product=Changer", "slots=2", "drive0=" + drive});
    for (int i = 0; i < 2; ++i) std::ofstream(changer + "/slot" + std::to_string(i) + ".tap");
    ::setenv("QR_SCSI_DEVICES", ("0:3:0=emu:" + drive + ";0:3:1=emu:" + changer).c_str(), 1);
    reload_environment_switches();
    set_tape_sleep([](int) {});
    write_file("src/a.txt", std::string(3000, 'a'));
    write_file("src/sub/b.bin", std::string(70000, 'b'));
    write_file("src/sub/c.bin", noise());
  }
  void TearDown() override {
    engine_test::TearDown();
    set_tape_sleep(nullptr);
    for (const char* name : {"QR_DRIVES", "qtc_master", "qtc_user", "QR_SCSI_SYSFS", "QR_SCSI_DEVICES"})
      ::unsetenv(name);
    reload_environment_switches();
    fs::reload_drive_map();
    fsys::remove_all(root_);
  }

  std::string make_device(const std::string& name, const std::vector<std::string>& settings) {
    const std::string folder = root_ + "/" + name;
    fsys::create_directories(folder);
    std::ofstream out(folder + "/device.ini");
    for (const auto& line : settings) out << line << '\n';
    return folder;
  }
  // Bytes that do not compress, so that the set fills the first tape.
  static std::string noise() { return noise_text(200000); }
  std::string d_path(const std::string& rel) const { return root_ + "/d/" + rel; }
  void write_file(const std::string& rel, const std::string& text) {
    fsys::create_directories(fsys::path(d_path(rel)).parent_path());
    std::ofstream(d_path(rel), std::ios::binary) << text;
  }
  std::string run(const std::string& key, const std::string& activity, const std::string& body,
                  const std::string& scriptpath = "") {
    if (!body.empty()) write_script(key, body);
    _QR_JOBINFO r = request(activity, "~x/" + key + ".xml");
    std::snprintf(r.scriptpath, sizeof r.scriptpath, "%s", scriptpath.c_str());
    EXPECT_EQ(QrJobStart(&r), engine_ok);
    wait_for_jobs();
    return file_text(last_log_path());
  }
  static int outcome() { return QrJobState()->jobstat.jobComplete; }

  std::string root_;
};

TEST_F(TapeJobs, BackupAcrossTwoTapesRestoresVerifiesAndImports) {
  std::string log = run("6b000001", "backup",
                        std::string(R"(<bkpscript operation="backup" name="Weekly"/>)") + tape_device + selection);
  ASSERT_EQ(outcome(), outcome_completed) << log;
  EXPECT_EQ(rows_of("MEDIA.DBF", "VOL_ID FILE_PTH TYPE"), std::to_string(0x6b000001) + " Weekly 2\n");
  EXPECT_EQ(rows_of("MEDBKP.DBF", "REC_ID VOL_ID SET_NUM SEQ_NO"),
            "6b000001 " + std::to_string(0x6b000001) + " 1 1\n");
  EXPECT_EQ(rows_of("JobsTable.dbf", "REC_ID BKPSET_PTH MED_TYPE"),
            "6b000001 tape://Local/QUORLITH[00.03.00] 2\n");

  // Both tapes hold part of the set.
  const std::string changer = root_ + "/changer";
  EXPECT_GT(fsys::file_size(changer + "/slot1.tap"), 0u);

  fsys::remove_all(d_path("src"));
  log = run("6b000002", "restore",
            std::string(R"(<bkpscript operation="restore"/>)") + tape_device + selection +
                R"(<restore exist_action="always"/>)");
  EXPECT_EQ(outcome(), outcome_completed) << log;
  EXPECT_EQ(file_text(d_path("src/sub/c.bin")), noise()) << log;
  EXPECT_EQ(file_text(d_path("src/a.txt")), std::string(3000, 'a'));

  log = run("6b000003", "backup",
            std::string(R"(<bkpscript operation="verify" name="Weekly"/>)") + tape_device);
  EXPECT_EQ(outcome(), outcome_completed) << log;
  EXPECT_NE(log.find("Total files verified: 3"), std::string::npos) << log;

  fsys::remove_all(program_folder() + "/Data");
  log = run("6b000004", "import", "", "tape://Local/QUORLITH[00.03.00]");
  EXPECT_EQ(outcome(), outcome_completed) << log;
  EXPECT_NE(log.find("Total files imported: 3"), std::string::npos) << log;
  EXPECT_EQ(rows_of("MEDIA.DBF", "VOL_ID FILE_PTH TYPE"), std::to_string(0x6b000001) + " Weekly 2\n");
  EXPECT_EQ(rows_of("MEDBKP.DBF", "REC_ID SET_NUM"), "6b000001 1\n");
  EXPECT_EQ(rows_of("JobsTable.dbf", "REC_ID BKPSET_PTH MED_TYPE"),
            "6b000001 tape://Weekly\\Nightly 2\n");
}

TEST_F(TapeJobs, TheDeviceListShowsTheDrive) {
  auto list = std::make_unique<_QR_DEVICES>();
  dev::forget_device_list();
  std::memset(list.get(), 0, sizeof *list);
  ASSERT_EQ(QrGetDevices(list.get()), engine_ok);
  bool found = false;
  for (int i = 0; i < list->numdevices; ++i)
    if (list->devtype[i] == dev::devtype_tape) {
      found = true;
      EXPECT_STREQ(list->name[i], "Tape ID 3 [bus 0]: QUORLITH Tape");
      EXPECT_STREQ(list->volume[i], "Unknown");
    }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace qr::engine::testing
