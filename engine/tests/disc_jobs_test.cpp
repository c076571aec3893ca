// Whole jobs on an emulated CD/DVD writer (F:): a backup staged on D: and burnt to a CD-R
// and to a DVD+RW reads back with isoinfo, 7z and bsdtar, is recorded in the catalogue under
// the volume id its Media.ID names, and restores the tree from the disc; sets appended to a
// rewritable DVD keep the earlier ones byte for byte; the script's disc settings (erase, close,
// speed) reach the burn.

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/media_id_file.h"
#include "devices/prompt_codes.h"
#include "disc/tests/disc_tray.h"
#include "engine/disc_job_settings.h"
#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "engine/message_procedures.h"
#include "engine/tests/engine_fixture.h"
#include "foundation/tests/tool_output.h"
#include "platform/fs/drive_map.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;
using qr::testing::run_tool;

constexpr char selection[] =
    R"(<inclusions><path><s>D:<s checked="1">src</s></s></path></inclusions>)";

// The device part of a script for the set `name` on the disc in F:.
std::string disc_device(const std::string& name, const std::string& operations = "") {
  return R"(<writedevice>disc://Set1\)" + name + R"(</writedevice>)"
         R"(<devinfo devname="F:\" type="CD" timeout="30"/>)"
         R"(<operations tempdir="D:\stage" burnproof="1" )" + operations + "/>";
}

// The writer and its drive letter's folder live for the process: the disc library finds its
// drives once.
std::string disc_folder(const std::string& name) { return program_folder() + "/disc-" + name; }

class DiscJobs : public engine_test {
 protected:
  void SetUp() override {
    // One drive map for every test: the burn library keeps its own copy of the map, read once
    // a process (the service's drives do not move), so D: must name the same folder in each.
    root_ = program_folder() + "/disc-drive";
    fsys::remove_all(root_);
    fsys::create_directories(root_ + "/d");
    for (const char* d : {"writer", "mnt"}) fsys::create_directories(disc_folder(d));
    fsys::permissions(root_, fsys::perms::all);
    std::ofstream(disc_folder("writer") + "/device.ini")
        << "type=mmc\nvendor=QUORLITH\nproduct=DVD MULTI\n"
           "writes=cdr,cdrw,dvdr,dvdrw,dvdpr,dvdprw,dvdram\n";
    const std::string drives = "C=/;D=" + root_ + "/d;F=" + disc_folder("mnt") +
                               ",type=cdrom,device=" + disc_folder("writer") + ";Q=" + QR_BURN_DIR + ";";
    ::setenv("QR_DRIVES", drives.c_str(), 1);
    fs::reload_drive_map();
    engine_test::SetUp();
    prompts_id_ = register_message_procedure([this](int code, const char*, const char*, const char*) {
      prompts_.push_back(code);
      if (on_prompt_) on_prompt_(code);
      return int(dev::answer_ok);
    });
    write_file("src/a.txt", std::string(3000, 'a'));
    write_file("src/sub/b.bin", std::string(70000, 'b'));
    write_file("src/sub/c.bin", noise_text(200000));
  }
  void TearDown() override {
    engine_test::TearDown();
    unregister_message_procedure(prompts_id_);
    ::unsetenv("QR_DRIVES");
    fs::reload_drive_map();
    fsys::remove_all(root_);
  }

  // A fresh disc of `kind` in the writer, its tray closed.
  void insert(const std::string& kind) {
    fsys::remove(image());
    std::ofstream(disc_folder("writer") + "/medium.txt") << "kind=" << kind << "\ncapacity=400000\n";
    close_tray();
  }
  static void close_tray() { disc::testing::close_tray('F'); }
  static std::string image() { return disc_folder("writer") + "/medium.img"; }
  static std::string on_disc(const std::string& name) { return disc_folder("mnt") + "/" + name; }

  std::string d_path(const std::string& rel) const { return root_ + "/d/" + rel; }
  void write_file(const std::string& rel, const std::string& text) {
    fsys::create_directories(fsys::path(d_path(rel)).parent_path());
    std::ofstream(d_path(rel), std::ios::binary) << text;
  }
  // The source tree as text: every file's path and content.
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fsys::recursive_directory_iterator(d_path("src")))
      if (e.is_regular_file()) files[fsys::relative(e.path(), d_path("src")).string()] = file_text(e.path());
    return files;
  }
  std::string run(const std::string& key, const std::string& activity, const std::string& body) {
    write_script(key, body);
    _QR_JOBINFO r = request(activity, "~x/" + key + ".xml");
    r.pMsgProc = prompts_id_;
    prompts_.clear();
    EXPECT_EQ(QrJobStart(&r), engine_ok);
    wait_for_jobs();
    return file_text(last_log_path());
  }
  std::string backup(const std::string& key, const std::string& name, const std::string& operations = "") {
    return run(key, "backup",
               R"(<bkpscript operation="backup" name="Weekly"/>)" + disc_device(name, operations) + selection);
  }
  std::string restore(const std::string& key, const std::string& name) {
    return run(key, "restore",
               R"(<bkpscript operation="restore"/>)" + disc_device(name) + selection +
                   R"(<restore exist_action="always"/>)");
  }
  static int outcome() { return QrJobState()->jobstat.jobComplete; }

  // The line of the log that holds `text` ("" when none does).
  static std::string line_of(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    if (at == std::string::npos) return "";
    const size_t begin = log.rfind('\n', at);
    const size_t end = log.find('\n', at);
    return log.substr(begin == std::string::npos ? 0 : begin + 1,
                      end == std::string::npos ? std::string::npos : end - begin - 1);
  }

  std::string root_;
  int32_t prompts_id_ = 0;
  std::vector<int> prompts_;
  std::function<void(int code)> on_prompt_;  // runs on the job's thread as each prompt comes
};

TEST_F(DiscJobs, BackupToCdAndDvdReadsBackAndRestores) {
  struct medium {
    const char* kind;
    const char* key;
    const char* restore_key;
    std::vector<int> prompts;  // writing starts, writing ends
  };
  for (const medium& m : {medium{"cdr", "7c000001", "7c000002", {10, 11}},
                          medium{"dvdprw", "7c000003", "7c000004", {19, 20}}}) {
    SCOPED_TRACE(m.kind);
    insert(m.kind);
    const std::map<std::string, std::string> source = tree();
    std::string log = backup(m.key, "Weekly");
    ASSERT_EQ(outcome(), outcome_completed) << log;
    EXPECT_EQ(prompts_, m.prompts);
    const std::string img = "'" + image() + "'";
    EXPECT_NE(run_tool("isoinfo -d -i " + img).output.find("Volume id: QUORLITH"), std::string::npos);
    for (const std::string& tool : {"7z l " + img, "bsdtar -tf " + img}) {
      const std::string out = run_tool(tool).output;
      EXPECT_NE(out.find("Weekly"), std::string::npos) << tool << "\n" << out;
      EXPECT_NE(out.find("Media.ID"), std::string::npos) << tool << "\n" << out;
    }
    // The disc's Media.ID names the catalogue's record of the disc; the set is recorded as
    // a disc set under its disc URL, and the staging folder is gone.
    dev::media_id id;
    ASSERT_TRUE(dev::read_media_id(unistr("F:\\Media.ID"), id));
    EXPECT_EQ(rows_of("MEDIA.DBF", "VOL_ID FILE_PTH TYPE"),
              std::to_string(id.volume_id) + " Set1 4\n");
    EXPECT_NE(rows_of("JobsTable.dbf", "REC_ID BKPSET_PTH MED_TYPE")
                  .find(std::string(m.key) + " disc://F:\\Weekly 4\n"),
              std::string::npos);
    EXPECT_FALSE(fsys::exists(d_path(std::string("stage/Buffered/") + m.key)));

    // The burnt disc came out; it goes back in for the restore.
    EXPECT_NE(file_text(disc_folder("writer") + "/state.txt").find("tray_open=1"), std::string::npos);
    close_tray();
    fsys::remove_all(d_path("src"));
    log = restore(m.restore_key, "Weekly");
    EXPECT_EQ(outcome(), outcome_completed) << log;
    EXPECT_EQ(tree(), source) << log;
    fsys::remove_all(program_folder() + "/Data");
  }
}

TEST_F(DiscJobs, SetsAppendedToARewritableDvdKeepTheEarlierOnes) {
  insert("dvdprw");
  const std::vector<std::string> names = {"Weekly1", "Weekly2", "Weekly3"};
  std::map<std::string, std::string> burnt;
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    write_file("src/round.txt", names[i]);
    close_tray();
    const std::string log = backup("7d00000" + std::to_string(i + 1), names[i]);
    ASSERT_EQ(outcome(), outcome_completed) << log;
    burnt[names[i]] = file_text(on_disc(names[i] + ".qk7"));
    ASSERT_FALSE(burnt[names[i]].empty());
  }
  const std::string img = "'" + image() + "'";
  for (const std::string& tool : {"7z l " + img, "bsdtar -tf " + img}) {
    const std::string out = run_tool(tool).output;
    for (const std::string& name : names) EXPECT_NE(out.find(name), std::string::npos) << tool << "\n" << out;
  }
  // Each set as the last session holds it is the set as it was burnt.
  const std::string out_folder = root_ + "/extracted";
  EXPECT_EQ(run_tool("7z x -y -o'" + out_folder + "' " + img).status, 0);
  for (const std::string& name : names) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << burnt[name];
    EXPECT_EQ(run_tool("cmp '" + root_ + "/" + name + "' '" + out_folder + "/" + name + ".qk7'").status, 0)
        << name;
  }
  // The first set still restores its own content.
  close_tray();
  const std::string log = restore("7d000009", "Weekly1");
  EXPECT_EQ(outcome(), outcome_completed) << log;
  EXPECT_EQ(file_text(d_path("src/round.txt")), "Weekly1");
  // The disc keeps one record; each set links to it.
  EXPECT_EQ(python_check("from dbfread import DBF\n"
                         "print(len([r for r in DBF('" + program_folder() +
                         "/Data/MEDIA.DBF') if r['TYPE'] == 4]))\n"),
            "1\n");
}

TEST_F(DiscJobs, TheScriptsDiscSettingsReachTheBurn) {
  insert("cdrw");
  std::string log = backup("7e000001", "Old");
  ASSERT_EQ(outcome(), outcome_completed) << log;
  // Quick erase, a closed disc, and the speed the script asks for.
  close_tray();
  log = backup("7e000002", "New", R"(erase="1" close_disc="1" speed="1411")");
  ASSERT_EQ(outcome(), outcome_completed) << log;
  EXPECT_EQ(prompts_, (std::vector<int>{21, 22, 10, 11}));
  const std::string listing = run_tool("7z l '" + image() + "'").output;
  EXPECT_NE(listing.find("New"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Old"), std::string::npos) << listing;
  EXPECT_NE(file_text(disc_folder("writer") + "/medium.txt").find("finalized=1"), std::string::npos);
  EXPECT_NE(file_text(disc_folder("writer") + "/state.txt").find("write_speed=1411"), std::string::npos)
      << file_text(disc_folder("writer") + "/state.txt");
}

// Staged files that change between their staging and the burn (the job is held at the prompt
// that the burn starts): a changed one is written as it is now and named as a warning, one
// that is gone is named with why as an error, and the job ends with errors, never "Completed".
TEST_F(DiscJobs, StagedFilesChangedOrGoneBeforeTheBurnAreNamedAndTheJobHasErrors) {
  insert("cdr");
  on_prompt_ = [this](int code) {
    if (code != dev::prompt_cd_write_started) return;
    std::vector<fsys::path> staged;
    for (const auto& e : fsys::recursive_directory_iterator(d_path("stage")))
      if (e.is_regular_file()) staged.push_back(e.path());
    for (const fsys::path& path : staged) {
      if (path.filename() == "Media.ID") std::ofstream(path, std::ios::app) << "grown";
      if (path.extension() == ".qk7") fsys::remove(path);
    }
  };
  const std::string log = backup("7f000001", "Weekly");
  on_prompt_ = nullptr;
  EXPECT_EQ(outcome(), outcome_with_errors) << log;
  EXPECT_STREQ(QrJobState()->jobstat.status, "Completed with errors");
  const std::string gone = line_of(log, "\\Weekly.qk7 (changed since it was added: it is gone or "
                                        "can no longer be read; left out)");
  EXPECT_NE(gone.find("ERROR: "), std::string::npos) << log;
  EXPECT_NE(gone.find("Track File Error: D:\\stage\\"), std::string::npos) << log;
  const std::string changed = line_of(log, "\\Media.ID (changed since it was added: ");
  EXPECT_NE(changed.find("WARNING: "), std::string::npos) << log;
  EXPECT_NE(changed.find("Track File Changed: D:\\stage\\"), std::string::npos) << log;
  EXPECT_NE(changed.find(" now; written as it is now)"), std::string::npos) << log;
  // The disc holds what the log says: Media.ID as it was at the burn, no set file.
  const std::string listing = run_tool("isoinfo -R -f -i '" + image() + "'").output;
  EXPECT_NE(listing.find("/Media.ID"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Weekly"), std::string::npos) << listing;
  const std::string media_id = run_tool("bsdtar -xOf '" + image() + "' Media.ID").output;
  EXPECT_TRUE(media_id.size() > 5 && media_id.compare(media_id.size() - 5, 5, "grown") == 0)
      << media_id;
}

// A set appended to a disc whose last session (another program's) holds an item the import
// cannot keep: the job's log names it as an error, and what it keeps with less than it had as
// a warning, and the job ends with errors. The set itself is on the disc.
TEST_F(DiscJobs, AnEarlierItemTheImportCannotKeepIsNamedAndTheJobHasErrors) {
  insert("dvdprw");
  std::string log = backup("7f000001", "Earlier");
  ASSERT_EQ(outcome(), outcome_completed) << log;
  // The disc's session rebuilt by xorriso: what the first job wrote, and two files more.
  const std::string tree = root_ + "/earlier";
  fsys::create_directories(tree);
  ASSERT_EQ(0, run_tool("bsdtar -xf '" + image() + "' -C '" + tree + "'").status);
  std::ofstream(tree + "/gone.txt") << "gone\n";
  std::ofstream(tree + "/noted.txt") << "noted\n";
  fsys::permissions(tree + "/gone.txt", fsys::perms(0640));
  fsys::permissions(tree + "/noted.txt", fsys::perms(0644));
  ASSERT_EQ(0, ::setxattr((tree + "/noted.txt").c_str(), "user.note", "x", 1, 0));
  ASSERT_EQ(0, run_tool("xorriso -as mkisofs -quiet -R -J --xattr -o '" + image() + "' '" +
                        tree + "'").status);
  // gone.txt's mode, 0100640 in both byte orders, made a kind no system has.
  std::string bytes = file_text(image());
  const std::string mode("\xa0\x81\x00\x00\x00\x00\x81\xa0", 8);
  const size_t px = bytes.find("PX" + std::string("\x24\x01", 2) + mode);
  ASSERT_NE(px, std::string::npos);
  bytes[px + 5] = char(0xF1);
  bytes[px + 10] = char(0xF1);
  std::ofstream(image(), std::ios::binary | std::ios::trunc) << bytes;
  close_tray();
  log = backup("7f000002", "Weekly");
  EXPECT_EQ(outcome(), outcome_with_errors) << log;
  EXPECT_STREQ(QrJobState()->jobstat.status, "Completed with errors");
  const std::string left_out = line_of(
      log, "The item \\gone.txt of the last session is of a kind this import does not know "
           "(mode 0170640); the new session leaves it out.");
  EXPECT_NE(left_out.find("ERROR: "), std::string::npos) << log;
  const std::string kept = line_of(
      log, "Items of the last session carry Rock Ridge entries \"AL\" that this import does not "
           "keep (1 item: \\noted.txt); the new session writes them without these entries.");
  EXPECT_NE(kept.find("ERROR: "), std::string::npos) << log;
  const std::string listing = run_tool("bsdtar -tf '" + image() + "'").output;
  EXPECT_NE(listing.find("Weekly.qk7"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Earlier.qk7"), std::string::npos) << listing;
  EXPECT_NE(listing.find("noted.txt"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("gone.txt"), std::string::npos) << listing;
}

TEST(DiscJobSettings, TheJobsParametersReachTheDevice) {
  auto p = std::make_unique<job_params>();
  p->disc_burn = 1;
  p->disc_path = unistr("F:\\Weekly");
  p->burnproof = 1;
  p->speed = 1411;
  p->test_write = 1;
  p->erase = 2;
  p->close_disc = 1;
  dev::device_job d;
  fill_disc_settings(d, *p);
  EXPECT_TRUE(d.disc_burn);
  EXPECT_EQ(d.disc.drive_path, "F:\\Weekly");
  EXPECT_TRUE(d.disc.burnproof);
  EXPECT_EQ(d.disc.speed, 1411u);
  EXPECT_TRUE(d.disc.test);
  EXPECT_EQ(d.disc.erase, 2);
  EXPECT_TRUE(d.disc.close_disc);
  // A stop request reaches the burn through the job's own flag.
  ASSERT_EQ(d.disc.cancel, &p->burn_cancel);
  // Only 1 switches on; no speed (or a negative one) is the drive's maximum.
  p->disc_burn = 0;
  p->burnproof = 2;
  p->test_write = 0;
  p->close_disc = -1;
  p->speed = -5;
  fill_disc_settings(d, *p);
  EXPECT_FALSE(d.disc_burn);
  EXPECT_FALSE(d.disc.burnproof);
  EXPECT_FALSE(d.disc.test);
  EXPECT_FALSE(d.disc.close_disc);
  EXPECT_EQ(d.disc.speed, 0u);
}

}  // namespace
}  // namespace qr::engine::testing
