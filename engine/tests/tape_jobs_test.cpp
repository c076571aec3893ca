// Whole jobs against an emulated tape drive and changer: a backup that goes on on the
// changer's second tape, a restore and a verify reading across both, and an import of the
// tape into an empty catalogue; the catalogue's rows of the tape and its set are read with
// dbfread. The device list shows the drive.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/device_list.h"
#include "devices/prompt_codes.h"
#include "devices/scsi/regparm.h"
#include "devices/tape/block_ring.h"
#include "devices/tape/tape_waits.h"
#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "engine/message_procedures.h"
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
  // Starts a job whose prompts go to the procedure `prompts` (0: none, all answered Cancel).
  void start(const std::string& key, const std::string& activity, const std::string& body,
             const std::string& scriptpath = "", int32_t prompts = 0) {
    if (!body.empty()) write_script(key, body);
    _QR_JOBINFO r = request(activity, "~x/" + key + ".xml");
    std::snprintf(r.scriptpath, sizeof r.scriptpath, "%s", scriptpath.c_str());
    r.pMsgProc = prompts;
    EXPECT_EQ(QrJobStart(&r), engine_ok);
  }
  // Waits for the job's end; its log.
  static std::string finish() {
    wait_for_jobs();
    return file_text(last_log_path());
  }
  std::string run(const std::string& key, const std::string& activity, const std::string& body,
                  const std::string& scriptpath = "", int32_t prompts = 0) {
    start(key, activity, body, scriptpath, prompts);
    return finish();
  }
  static int outcome() { return QrJobState()->jobstat.jobComplete; }

  // Removes the source and restores it from the tapes under `key`: the whole set comes back.
  void expect_the_set_restores(const std::string& key) {
    fsys::remove_all(d_path("src"));
    const std::string log = run(key, "restore",
                                std::string(R"(<bkpscript operation="restore"/>)") + tape_device +
                                    selection + R"(<restore exist_action="always"/>)");
    EXPECT_EQ(outcome(), outcome_completed) << log;
    EXPECT_EQ(file_text(d_path("src/sub/c.bin")), noise()) << log;
    EXPECT_EQ(file_text(d_path("src/a.txt")), std::string(3000, 'a'));
  }

  // On a lone drive's blank tape, the set `first` (the whole source, "Weekly\\Nightly"),
  // then the set `second` (its folder sub, "Weekly\\Daily") behind it, or, without `append`,
  // over it from the tape's start.
  void back_up_two_sets(const std::string& first, const std::string& second, bool append);

  std::string root_;
};

// The prompts of a job, answered as the test says. A prompt the test waits for holds the job
// in the prompt (on its thread) until the test answers it, as a user in front of the tray's
// box would: what the test does meanwhile happens while the prompt shows.
class held_prompts {
 public:
  held_prompts() {
    id_ = register_message_procedure([this](int code, const char*, const char*, const char*) {
      std::unique_lock hold(lock_);
      seen_.push_back(code);
      changed_.notify_all();
      if (code != held_code_) return int(dev::answer_cancel);
      changed_.wait(hold, [this] { return answer_ != 0; });
      const int answer = answer_;
      answer_ = 0;
      held_code_ = 0;
      return answer;
    });
  }
  ~held_prompts() { unregister_message_procedure(id_); }
  int32_t id() const { return id_; }
  // Holds the next prompt of `code` until answer(); others are answered Cancel.
  void hold(int code) {
    std::lock_guard hold(lock_);
    held_code_ = code;
  }
  // Waits until a prompt of `code` shows; false when the job ended without showing it.
  bool wait_for(int code) {
    std::unique_lock hold(lock_);
    while (std::find(seen_.begin(), seen_.end(), code) == seen_.end()) {
      if (atomic_flag_of(QrJobState()->JobInProgress).load() == 0) return false;
      // The job's end sets no condition here: it is looked at between waits.
      changed_.wait_for(hold, std::chrono::milliseconds(50));
    }
    return true;
  }
  void answer(int answer) {
    std::lock_guard hold(lock_);
    answer_ = answer;
    changed_.notify_all();
  }
  std::vector<int> seen() {
    std::lock_guard hold(lock_);
    return seen_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<int> seen_;
  int held_code_ = 0;
  int answer_ = 0;
  int32_t id_ = 0;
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

  expect_the_set_restores("6b000002");

  log = run("6b000003", "backup",
            std::string(R"(<bkpscript operation="verify" name="Weekly"/>)") + tape_device);
  EXPECT_EQ(outcome(), outcome_completed) << log;
  EXPECT_NE(log.find("Total files verified: 3"), std::string::npos) << log;

  fsys::remove_all(program_folder() + "/Data");
  log = run("6b000004", "import", "", "tape://Local/QUORLITH[00.03.00]");
  EXPECT_EQ(outcome(), outcome_completed) << log;
  EXPECT_NE(log.find("Total backup sets imported: 1, Total files imported: 3"), std::string::npos) << log;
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

constexpr char backup_body[] = R"(<bkpscript operation="backup" name="Weekly"/>)";

// A changer whose slots are empty when the backup starts: the job asks for a tape, the user
// puts tapes into the changer while the prompt shows and answers Retry, and the backup goes on
// with them, across both.
TEST_F(TapeJobs, TapesPutIntoTheChangerWhileThePromptShowsAreUsedOnRetry) {
  const std::string changer = root_ + "/changer";
  for (int i = 0; i < 2; ++i) fsys::remove(changer + "/slot" + std::to_string(i) + ".tap");
  held_prompts prompts;
  prompts.hold(dev::prompt_tape_not_ready);
  start("6b000400", "backup", std::string(backup_body) + tape_device + selection, "", prompts.id());
  ASSERT_TRUE(prompts.wait_for(dev::prompt_tape_not_ready)) << finish();
  for (int i = 0; i < 2; ++i) std::ofstream(changer + "/slot" + std::to_string(i) + ".tap");
  prompts.answer(dev::answer_retry);
  const std::string log = finish();
  EXPECT_EQ(outcome(), outcome_completed) << log;
  EXPECT_NE(log.find("Total files backed up: 3,"), std::string::npos) << log;
  EXPECT_EQ(prompts.seen(), std::vector<int>{dev::prompt_tape_not_ready}) << log;
  EXPECT_GT(fsys::file_size(changer + "/slot1.tap"), 0u) << log;
  // What the two tapes hold is the whole set.
  expect_the_set_restores("6b000401");
}

// A set larger than the only tape there is: the job asks for the next tape, and when none
// comes it ends with an error that names the full tape. Nobody stopped it.
TEST_F(TapeJobs, ABackupLargerThanItsOnlyTapeAsksForTheNextAndFailsWithoutOne) {
  fsys::remove(root_ + "/changer/slot1.tap");
  held_prompts prompts;
  const std::string log =
      run("6b000410", "backup", std::string(backup_body) + tape_device + selection, "", prompts.id());
  EXPECT_EQ(outcome(), outcome_with_errors) << log;
  EXPECT_STREQ(QrJobState()->jobstat.status, "Completed with errors");
  const std::vector<int> seen = prompts.seen();
  EXPECT_NE(std::find(seen.begin(), seen.end(), int(dev::prompt_next_tape)), seen.end()) << log;
  EXPECT_NE(log.find("ERROR: Backup: The tape is full (Weekly, tape 1 of the set) and no further tape was given"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("stopped by user"), std::string::npos) << log;
  EXPECT_EQ(log.find("Operation cancelled"), std::string::npos) << log;
}

// The same set with a second tape put into the changer while the job asks for it: the set
// goes on on that tape, and the two tapes restore the whole of it. While the prompt shows,
// the job's status says what it waits for.
TEST_F(TapeJobs, ANextTapePutIntoTheChangerWhileThePromptShowsTakesTheRestOfTheSet) {
  const std::string changer = root_ + "/changer";
  fsys::remove(changer + "/slot1.tap");
  held_prompts prompts;
  prompts.hold(dev::prompt_next_tape);
  start("6b000420", "backup", std::string(backup_body) + tape_device + selection, "", prompts.id());
  ASSERT_TRUE(prompts.wait_for(dev::prompt_next_tape)) << finish();
  EXPECT_STREQ(QrJobState()->jobstat.status, "Waiting for continuation media for tape number 2...");
  std::ofstream(changer + "/slot1.tap");
  prompts.answer(dev::answer_ok);
  const std::string log = finish();
  EXPECT_EQ(outcome(), outcome_completed) << log;
  EXPECT_NE(log.find("Total files backed up: 3,"), std::string::npos) << log;
  EXPECT_GT(fsys::file_size(changer + "/slot1.tap"), 0u) << log;
  expect_the_set_restores("6b000421");
}

// The SIMH image's records: where each object starts, and its length word (0 a filemark).
struct tape_object {
  size_t at;
  uint32_t word;
};
std::vector<tape_object> tape_objects(const std::string& image) {
  std::vector<tape_object> objects;
  size_t at = 0;
  while (at + 4 <= image.size()) {
    uint32_t word = 0;
    std::memcpy(&word, image.data() + at, 4);
    if (word == 0xFFFFFFFFu) break;
    objects.push_back({at, word});
    const uint32_t length = word & 0x00FFFFFFu;
    at += word == 0 ? 4 : 8 + length + (length & 1);
  }
  return objects;
}

// A drive without a changer at the job's address, with a blank tape of `capacity` bytes.
void use_lone_drive(const std::string& folder, const std::string& capacity) {
  fsys::create_directories(folder);
  std::ofstream(folder + "/device.ini") << "type=tape\nvendor=QUORLITH\nproduct=Tape\ncapacity="
                                        << capacity << "\nearly_warning=20000\n";
  std::ofstream(folder + "/medium.tap");
  ::setenv("QR_SCSI_DEVICES", ("0:3:0=emu:" + folder).c_str(), 1);
  reload_environment_switches();
  dev::forget_device_list();
}

// A tape whose data cannot be read, or that holds nothing but the set's header, never reads
// as a complete set: the restore and the verify end with an error.
TEST_F(TapeJobs, AnUnreadableTapeEndsRestoreAndVerifyWithAnError) {
  const std::string drive = root_ + "/lone";
  const std::string image_path = drive + "/medium.tap";
  struct damage {
    const char* what;
    bool item_read_fails;  // the read fails within a stored file's body
    std::function<void(std::string&)> edit;
  };
  const damage cases[] = {
      {"a data record's length runs past the image's end", false,
       [](std::string& image) {
         const auto objects = tape_objects(image);
         ASSERT_GE(objects.size(), 2u);
         const uint32_t word = 0x00F00000u;
         std::memcpy(image.data() + objects[1].at, &word, 4);
       }},
      {"a record within a stored file cannot be read", true,
       [](std::string& image) {
         const auto objects = tape_objects(image);
         ASSERT_GE(objects.size(), 5u);
         const uint32_t word = 0x00F00000u;
         std::memcpy(image.data() + objects[3].at, &word, 4);
       }},
      {"only the set header", false, [](std::string& image) {
         const auto objects = tape_objects(image);
         ASSERT_GE(objects.size(), 2u);
         image.resize(objects[1].at);
       }},
  };
  int key = 0x6b000100;
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    use_lone_drive(drive, "4000000");
    char name[16];
    std::snprintf(name, sizeof name, "%08x", key++);
    std::string log = run(name, "backup",
                          std::string(R"(<bkpscript operation="backup" name="Weekly"/>)") + tape_device + selection);
    ASSERT_EQ(outcome(), outcome_completed) << log;
    std::string image = file_text(image_path);
    d.edit(image);
    std::ofstream(image_path, std::ios::binary | std::ios::trunc) << image;

    std::snprintf(name, sizeof name, "%08x", key++);
    log = run(name, "restore",
              std::string(R"(<bkpscript operation="restore"/>)") + tape_device + selection +
                  R"(<restore exist_action="always"/><altpath>T:ack</altpath>)");
    EXPECT_NE(outcome(), outcome_completed) << log;
    EXPECT_NE(log.find("ERROR: "), std::string::npos) << log;

    std::snprintf(name, sizeof name, "%08x", key++);
    log = run(name, "backup", std::string(R"(<bkpscript operation="verify" name="Weekly"/>)") + tape_device);
    EXPECT_NE(outcome(), outcome_completed) << log;
    EXPECT_NE(log.find("ERROR: "), std::string::npos) << log;
    // What the tape could not give is no difference of the file on disk.
    EXPECT_EQ(log.find("File mismatch"), std::string::npos) << log;
    if (d.item_read_fails) {
      EXPECT_NE(log.find("ERROR: Verify: Couldn't read the stored copy of the file from the set"),
                std::string::npos)
          << log;
    }
    fsys::remove_all(drive);
  }
}

// A tape smaller than the set, and no changer to go on with: the job stops at the refusal,
// counts only what the set holds, and says that the set is incomplete.
TEST_F(TapeJobs, ABackupToATapeTooSmallStopsAndCountsWhatTheSetHolds) {
  // More than the tape and the drive's 2 MiB of buffers hold, so the refusal comes while
  // the set is written.
  constexpr int files = 40;
  for (int i = 0; i < files; ++i) write_file("big/f" + std::to_string(100 + i), noise_text(80000 + i));
  use_lone_drive(root_ + "/lone", "200000");
  const std::string log =
      run("6b000200", "backup",
          std::string(R"(<bkpscript operation="backup" name="Weekly"/>)") + tape_device +
              R"(<inclusions><path><s>D:<s checked="1">big</s></s></path></inclusions>)");
  // Nobody stopped the job: it failed, and says the tape filled.
  EXPECT_EQ(outcome(), outcome_with_errors) << log;
  EXPECT_NE(log.find("the device refused data"), std::string::npos) << log;
  EXPECT_NE(log.find("The tape is full (Weekly, tape 1 of the set)"), std::string::npos) << log;
  EXPECT_EQ(log.find("stopped by user"), std::string::npos) << log;
  const std::string incomplete = "The backup set is incomplete: it holds only the first ";
  const size_t at = log.find(incomplete);
  ASSERT_NE(at, std::string::npos) << log;
  const long long held = std::atoll(log.c_str() + at + incomplete.size());
  EXPECT_LT(held, files) << log;
  EXPECT_NE(log.find("Total files backed up: " + std::to_string(held) + ","), std::string::npos) << log;
  // No file after the refusal was read: beside what the set holds, only the files the
  // drive's buffers held when the tape filled, the file being written then and the one
  // still in the stream's buffers went through.
  const long long buffered = threaded_budget / 80000 + 1;
  EXPECT_LE(QrJobState()->jobstat.files_processed, held + buffered + 2) << log;

  // The count is what the tape really holds: a restore of the set gives back exactly that
  // many whole files. The tape went out of the drive with the job: it is put back in.
  fsys::remove(root_ + "/lone/state.txt");
  const std::string restored_log =
      run("6b000201", "restore",
          std::string(R"(<bkpscript operation="restore"/>)") + tape_device +
              R"(<inclusions><path><s>D:<s checked="1">big</s></s></path></inclusions>)"
              R"(<restore exist_action="always"/><altpath>T:ack</altpath>)");
  int whole = 0;
  for (int i = 0; i < files; ++i) {
    const std::string name = "f" + std::to_string(100 + i);
    for (const auto& entry : fsys::recursive_directory_iterator(root_ + "/t"))
      if (entry.path().filename() == name && file_text(entry.path().string()) == noise_text(80000 + i)) ++whole;
  }
  EXPECT_EQ(whole, held) << restored_log;
}

void TapeJobs::back_up_two_sets(const std::string& first, const std::string& second,
                                bool append) {
  use_lone_drive(root_ + "/lone", "4000000");
  std::string log = run(first, "backup",
                        std::string(R"(<bkpscript operation="backup" name="Weekly"/>)") + tape_device + selection);
  ASSERT_EQ(outcome(), outcome_completed) << log;
  std::string device = tape_device;
  if (append) device.replace(device.find(R"(append="N")"), 10, R"(append="Y")");
  device.replace(device.find("Nightly"), 7, "Daily");
  log = run(second, "backup",
            std::string(R"(<bkpscript operation="backup" name="Daily"/>)") + device +
                R"(<inclusions><path><s>D:<s>src<s checked="1">sub</s></s></s></path></inclusions>)");
  ASSERT_EQ(outcome(), outcome_completed) << log;
}

// An import of a tape reads every set on it, one after the other, and records each under
// its own id; past the last set it ends without an error.
TEST_F(TapeJobs, AnImportReadsEverySetOfTheTape) {
  back_up_two_sets("6b000300", "6b000301", true);
  if (HasFatalFailure()) return;

  fsys::remove_all(program_folder() + "/Data");
  std::string log = run("6b000302", "import", "", "tape://Local/QUORLITH[00.03.00]");
  EXPECT_EQ(outcome(), outcome_completed) << log;
  EXPECT_NE(log.find("Backup Set Number 1"), std::string::npos) << log;
  EXPECT_NE(log.find("Backup Set Number 2"), std::string::npos) << log;
  EXPECT_EQ(log.find("Backup Set Number 3"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_NE(log.find("Total backup sets imported: 2, Total files imported: 5"), std::string::npos) << log;
  EXPECT_EQ(rows_of("JobsTable.dbf", "REC_ID BKPSET_PTH FILES"),
            "6b000300 tape://Weekly\\Nightly 3\n6b000301 tape://Weekly\\Daily 2\n");
  EXPECT_EQ(rows_of("MEDBKP.DBF", "REC_ID SET_NUM"), "6b000300 1\n6b000301 2\n");
  // Each set's files are in its own file index.
  const std::string first = rows_of("6b000300/BKPFILES.DBF", "FILE_NAME");
  const std::string second = rows_of("6b000301/BKPFILES.DBF", "FILE_NAME");
  EXPECT_NE(first.find("a.txt\n"), std::string::npos) << first;
  EXPECT_NE(second.find("c.bin\n"), std::string::npos) << second;
  EXPECT_EQ(second.find("a.txt"), std::string::npos) << second;
}

// A set another backup wrote over (a tape written from its start, append="N") is gone from
// the tape: its restore finds another set, or none, where its own stood, says so naming it,
// restores nothing of the other set, and ends with errors.
TEST_F(TapeJobs, ARestoreOfASetWrittenOverSaysItIsGone) {
  back_up_two_sets("6b000400", "6b000401", false);
  if (HasFatalFailure()) return;

  std::string first = tape_device;
  first.replace(first.find("/>"), 2, R"( recid="6b000400"/>)");
  const std::string log = run("6b000402", "restore",
            std::string(R"(<bkpscript operation="restore"/>)") + first + selection +
                R"(<restore exist_action="always"/><altpath>T:ack</altpath>)");
  EXPECT_EQ(outcome(), outcome_with_errors) << log;
  EXPECT_NE(log.find("ERROR: Restore: The set 6b000400 the restore job was made for is no longer "
                     "on the tape tape://Local/QUORLITH[00.03.00]: the set 6b000401 was written "
                     "where it stood, and nothing was restored from it"),
            std::string::npos)
      << log;
  EXPECT_FALSE(fsys::exists(root_ + "/t/ack")) << log;
}

}  // namespace
}  // namespace qr::engine::testing
