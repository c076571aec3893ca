// Backups to CD and DVD through the disc library: set files staged on D:, burnt to an
// emulated writer (F:) whose disc reads back with isoinfo, 7z and bsdtar and through F:
// itself; sets appended to a rewritable DVD; a disc without room; staging emptied of what
// the device staged only.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "devices/device_codes.h"
#include "devices/disc_media.h"
#include "devices/prompt_codes.h"
#include "devices/tests/set_files_fixture.h"
#include "platform/fs/drive_map.h"

namespace qr::dev::testing {
namespace {

struct tool_result {
  int status = -1;
  std::string output;
};

tool_result run(const std::string& command) {
  tool_result r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.output.append(buffer, n);
  r.status = ::pclose(pipe);
  return r;
}

// The writer lives for the whole process: the disc library finds its drives once.
const std::string& writer_folder() {
  static qr::testing::temp_folder* root = new qr::testing::temp_folder();
  static const std::string folder = [] {
    const std::string f = root->make("writer");
    std::ofstream(f + "/device.ini")
        << "type=mmc\nvendor=QUORLITH\nproduct=DVD MULTI\n"
           "writes=cdr,cdrw,dvdr,dvdrw,dvdpr,dvdprw,dvdram\n";
    root->make("mnt");
    return f;
  }();
  return folder;
}

class DiscBackup : public SetFilesTest {
 protected:
  void SetUp() override {
    SetFilesTest::SetUp();
    const std::string w = writer_folder();
    const std::string mount = w.substr(0, w.rfind('/')) + "/mnt";
    mount_ = mount;
    const std::string drives = "C=" + drive_.path() + ";D=" + d_host() + ";F=" + mount +
                               ",type=cdrom,device=" + w + ";Q=" + QR_BURN_DIR + ";";
    ::setenv("QR_DRIVES", drives.c_str(), 1);
    fs::reload_drive_map();
    job_.disc_burn = true;
    job_.disc.drive_path = "F:\\";
  }
  void insert(const std::string& kind, const std::string& more = "capacity=400000\n") {
    std::filesystem::remove(writer_folder() + "/medium.img");
    std::ofstream(writer_folder() + "/medium.txt") << "kind=" << kind << "\n" << more;
  }
  std::string image() const { return writer_folder() + "/medium.img"; }

  std::string mount_;
};

TEST_F(DiscBackup, BackupToCdAndDvdReadsBack) {
  for (const char* kind : {"cdr", "dvdprw"}) {
    SCOPED_TRACE(kind);
    insert(kind);
    std::filesystem::create_directories(d_host() + "/stage");
    std::ofstream(d_host() + "/stage/other.txt") << "not ours";
    const std::vector<uint8_t> body = pattern(300 * 1024);
    std::vector<int> prompts;
    auto answer = [&](int code, const char*, const char*, const char*) {
      prompts.push_back(code);
      return int(answer_ok);
    };
    const written_set w = write_set("disk://D:\\stage\\base", 0, body, answer);
    ASSERT_EQ(w.opened, 0);
    EXPECT_FALSE(w.device_failed);
    EXPECT_EQ(prompts, (std::vector<int>{std::string(kind) == "cdr" ? 10 : 19,
                                         std::string(kind) == "cdr" ? 11 : 20}));
    const std::string img = "'" + image() + "'";
    EXPECT_NE(run("isoinfo -d -i " + img).output.find("Volume id: QUORLITH"), std::string::npos);
    for (const std::string& tool : {"7z l " + img, "bsdtar -tf " + img}) {
      const std::string out = run(tool).output;
      EXPECT_NE(out.find("base"), std::string::npos) << out;
      EXPECT_NE(out.find("Media.ID"), std::string::npos) << out;
    }
    // Only what the device staged is gone.
    EXPECT_TRUE(std::filesystem::exists(d_host() + "/stage/other.txt"));
    std::filesystem::remove_all(d_host() + "/stage");

    job_.disc_burn = false;
    std::vector<uint8_t> back;
    ASSERT_TRUE(read_set("disk://F:\\base", back));
    EXPECT_EQ(back, body);
    job_.disc_burn = true;
  }
}

TEST_F(DiscBackup, AppendedSetsKeepEarlierOnes) {
  insert("dvdprw");
  const std::vector<std::string> names = {"first", "second", "third"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const written_set w = write_set("disk://D:\\stage\\" + name, 0, pattern(100 * 1024), nullptr);
    ASSERT_EQ(w.opened, 0);
    EXPECT_FALSE(w.device_failed);
  }
  const std::string listing = run("xorriso -indev '" + image() + "' -ls / ").output;
  job_.disc_burn = false;
  for (const std::string& name : names) {
    EXPECT_NE(listing.find(name), std::string::npos) << listing;
    std::vector<uint8_t> back;
    EXPECT_TRUE(read_set("disk://F:\\" + name, back)) << name;
    EXPECT_EQ(back, pattern(100 * 1024));
  }
}

TEST_F(DiscBackup, TooLittleRoomRaisesPrompt43) {
  insert("cdr");
  ::setenv("QrMaxCdChunk", "1000", 1);  // cut down to 0 bytes
  std::vector<int> prompts;
  auto answer = [&](int code, const char*, const char*, const char*) {
    prompts.push_back(code);
    return int(answer_cancel);
  };
  const written_set w = write_set("disk://D:\\stage\\base", 0, pattern(1024), answer);
  ::unsetenv("QrMaxCdChunk");
  EXPECT_NE(w.opened, 0);
  EXPECT_EQ(prompts, std::vector<int>{43});
}

}  // namespace
}  // namespace qr::dev::testing
