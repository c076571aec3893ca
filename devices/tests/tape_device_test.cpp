// Backup sets on tapes through the local media device: the checks of the tape against the
// job and their prompts, set headers, the catalogue's rows of tapes and sets, sets going on
// on the changer's next tape, appending, importing, and the device list's tape entries.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "catalog/qrcatalog.h"
#include "devices/device_codes.h"
#include "devices/device_list.h"
#include "devices/local_media_device.h"
#include "devices/tape_drive_entries.h"
#include "devices/scsi/regparm.h"
#include "devices/tape/tape_api.h"
#include "devices/tape/tape_waits.h"
#include "devices/tests/set_files_fixture.h"
#include "engine/bundle/stream_device.h"

namespace qr::dev::testing {
namespace {

using catalog::testing::read_with_dbfread;

constexpr char drive_name[] = "Local/QUORLITH[00.03.00]";

// Prompts answered from a list, in order; every prompt raised is noted. Past the list's end
// the answer is cancel.
struct answer_table {
  std::vector<int> answers;
  std::vector<int> raised;
  prompt_sink sink() {
    return [this](int code, const char*, const char*, const char*) {
      const size_t n = raised.size();
      raised.push_back(code);
      return n < answers.size() ? answers[n] : int(answer_cancel);
    };
  }
};

class TapeDeviceTest : public SetFilesTest {
 protected:
  void SetUp() override {
    // The catalogue's locks are named objects too: one namespace from start to end.
    if (const char* value = std::getenv("QR_OBJECT_NAMESPACE")) saved_namespace_ = value;
    const std::string space = "t" + std::to_string(getpid()) + "." +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ::setenv("QR_OBJECT_NAMESPACE", space.c_str(), 1);
    SetFilesTest::SetUp();
    ::setenv("QR_SCSI_SYSFS", scsi_.make("sysfs").c_str(), 1);
    ::setenv("qtc_master", "C:\\", 1);
    ::setenv("qtc_user", "C:\\", 1);
    reload_environment_switches();
    set_tape_sleep([](int) {});
    job_.device_name = drive_name;
    job_.set_name = "Nightly";
    job_.autoformat = true;
    forget_device_list();
  }
  void TearDown() override {
    set_tape_sleep(nullptr);
    for (const char* name : {"QR_SCSI_SYSFS", "QR_SCSI_DEVICES", "qtc_master", "qtc_user"})
      ::unsetenv(name);
    reload_environment_switches();
    forget_device_list();
    SetFilesTest::TearDown();
    if (saved_namespace_.empty()) ::unsetenv("QR_OBJECT_NAMESPACE");
    else ::setenv("QR_OBJECT_NAMESPACE", saved_namespace_.c_str(), 1);
  }

  std::string device_folder(const std::string& name, std::vector<std::string> settings) {
    const std::string folder = scsi_.make(name);
    std::ofstream out(folder + "/device.ini");
    for (const auto& line : settings) out << line << '\n';
    return folder;
  }
  // A drive at target 3 and a changer at LUN 1 whose `slots` slots hold small blank tapes
  // (the early warning comes within the fourth data block).
  void drive_and_changer(int slots) {
    drive_ = device_folder("drive", {"type=tape", "vendor=QUORLITH", "product=Tape",
                                     "capacity=400000", "early_warning=300000"});
    changer_ = device_folder("changer", {"type=changer", "vendor=QUORLITH", "product=Changer",
                                         "slots=" + std::to_string(slots), "drive0=" + drive_});
    for (int i = 0; i < slots; ++i) std::ofstream(changer_ + "/slot" + std::to_string(i) + ".tap");
    ::setenv("QR_SCSI_DEVICES", ("0:3:0=emu:" + drive_ + ";0:3:1=emu:" + changer_).c_str(), 1);
  }
  // A lone drive at target 3; with `loaded` a blank tape in it.
  void lone_drive(bool loaded = true, std::vector<std::string> settings = {},
                  const std::string& name = "drive") {
    settings.insert(settings.begin(), {"type=tape", "vendor=QUORLITH", "product=Tape"});
    drive_ = device_folder(name, settings);
    if (loaded) std::ofstream(drive_ + "/medium.tap");
    ::setenv("QR_SCSI_DEVICES", ("0:3:0=emu:" + drive_).c_str(), 1);
  }
  // Removes the drive and the changer, and the table of the drives found so far, which would
  // know the drive as an earlier case had it (without its changer, say): the next case's
  // devices are found afresh.
  void forget_devices() {
    for (const char* folder : {"drive", "changer"})
      std::filesystem::remove_all(scsi_.path() + "/" + folder);
    std::filesystem::remove(CatalogTest::drive_.path() + "/drives.xml");
  }
  // Starts again from an empty catalogue.
  void forget_catalogue(const char* key) {
    OpenDB();
    std::filesystem::remove_all(db_host());
    std::filesystem::create_directories(db_host());
    ASSERT_NO_FATAL_FAILURE(open_engine(key, true));
  }

  qr::testing::temp_folder scsi_;
  std::string drive_, changer_;
  std::string saved_namespace_;
};

const std::string tape_url = std::string("tape://") + drive_name;

// Whether the drive holds a tape it is ready with, as the tape API lists it.
bool drive_holds_a_tape() {
  bool ready = false;
  char** list = TapeListDrives();
  for (char** p = list; p != nullptr && *p != nullptr; ++p) {
    std::vector<std::string> fields;
    std::istringstream in(*p);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (fields.size() > 7 && fields[0] == drive_name) ready = fields[7] == "1";
    std::free(*p);
  }
  std::free(list);
  return ready;
}

// What runs at the tape code's next pause (a wait for the drive to become ready), once; the
// pauses after it take no time.
std::function<void()>& at_next_pause() {
  static std::function<void()> work;
  return work;
}
void run_at_pause(int) {
  if (auto work = std::exchange(at_next_pause(), nullptr)) work();
}

TEST_F(TapeDeviceTest, SetGoesOnOnTheChangersNextTapeAndIsRecorded) {
  drive_and_changer(2);
  job_.device_name = std::string(drive_name) + "\t1-2";
  answer_table prompts;
  const auto body = pattern(6 * 32768);
  const written_set w = write_set(tape_url, 0, body, prompts.sink());
  ASSERT_EQ(w.opened, 0);
  EXPECT_EQ(w.finish, 0);
  EXPECT_FALSE(w.device_failed);
  // Blank tapes with automatic formatting: nothing to ask.
  EXPECT_TRUE(prompts.raised.empty());
  EXPECT_EQ(job_.tape_set_number, 1);
  EXPECT_EQ(job_.device_url, "");  // a fixed label keeps the job's URL

  std::vector<uint8_t> back;
  ASSERT_TRUE(read_set(tape_url, back, prompts.sink()));
  EXPECT_EQ(back, body);
  EXPECT_TRUE(prompts.raised.empty());

  const auto media = read_with_dbfread(db_host() / "MEDIA.DBF");
  ASSERT_TRUE(media.read);
  ASSERT_EQ(media.live().size(), 1u);
  catalog::testing::expect_columns(media.live()[0], {{"VOL_ID", std::to_string(0x5f3a9c01)},
                                                     {"FILE_PTH", "Weekly"}, {"TYPE", "2"}});
  const auto links = read_with_dbfread(db_host() / "MEDBKP.DBF");
  ASSERT_EQ(links.live().size(), 1u);
  catalog::testing::expect_columns(links.live()[0], {{"REC_ID", key_},
                                                     {"VOL_ID", std::to_string(0x5f3a9c01)},
                                                     {"SET_NUM", "1"}, {"SEQ_NO", "1"}});
}

// A set larger than the changer's only tape asks for the next one. While the box shows, the
// status says what the job waits for; after it, answered or not, the job's own text is back.
TEST_F(TapeDeviceTest, TheStatusSaysWhatTheJobWaitsForWhileTheNextTapeIsAskedFor) {
  for (const int answer : {int(answer_ok), int(answer_cancel)}) {
    SCOPED_TRACE(answer);
    forget_devices();
    job_.overwrite = true;
    drive_and_changer(2);
    std::filesystem::remove(changer_ + "/slot1.tap");
    std::vector<std::string> shown;
    job_.show_status = [&](const std::string& text) { shown.push_back(text); };
    job_.status_text = [] { return std::string("Writing C:\\big.bin"); };
    std::string while_asked;
    std::vector<int> raised;
    const prompt_sink sink = [&](int code, const char*, const char*, const char*) {
      raised.push_back(code);
      while_asked = shown.empty() ? "" : shown.back();
      std::ofstream(changer_ + "/slot1.tap").flush();  // the user puts the next tape in
      return answer;
    };
    const written_set w = write_set(tape_url, 0, pattern(6 * 32768), sink);
    ASSERT_EQ(w.opened, 0);
    EXPECT_EQ(raised, std::vector<int>{prompt_next_tape});
    EXPECT_EQ(while_asked, "Waiting for continuation media for tape number 2...");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Writing C:\\big.bin");
    if (answer == answer_ok) {
      EXPECT_EQ(w.finish, 0);
      EXPECT_FALSE(w.write_failed);
    }
    job_.show_status = nullptr;
    job_.status_text = nullptr;
  }
}

// The changer goes on to its next tape by itself; the tape wanted after that is asked for by
// its number in the set.
TEST_F(TapeDeviceTest, TheTapeAskedForIsNumberedAfterThoseTheChangerLoaded) {
  drive_and_changer(3);
  std::filesystem::remove(changer_ + "/slot2.tap");
  std::vector<std::string> shown, asked;
  std::string while_asked;
  job_.show_status = [&](const std::string& text) { shown.push_back(text); };
  const prompt_sink sink = [&](int code, const char* span, const char*, const char*) {
    EXPECT_EQ(code, prompt_next_tape);
    asked.push_back(span ? span : "");
    while_asked = shown.empty() ? "" : shown.back();
    return int(answer_cancel);
  };
  const written_set w = write_set(tape_url, 0, pattern(24 * 32768), sink);
  ASSERT_EQ(w.opened, 0);
  EXPECT_EQ(asked, std::vector<std::string>{"3"});
  EXPECT_EQ(while_asked, "Waiting for continuation media for tape number 3...");
  job_.show_status = nullptr;
}

TEST_F(TapeDeviceTest, AppendedSetsAreNumberedByTheTapeAndImported) {
  lone_drive();
  answer_table prompts;
  const auto first = pattern(40000), second = pattern(70000);
  ASSERT_EQ(write_set(tape_url, 0, first, prompts.sink()).opened, 0);
  // Appending to the tape of the job's label, at its first span: no prompt.
  job_.overwrite = false;
  job_.job_key = "5f3a9c02";
  job_.set_name = "Second";
  const written_set w = write_set(tape_url, 0, second, prompts.sink());
  ASSERT_EQ(w.opened, 0);
  EXPECT_TRUE(prompts.raised.empty());
  EXPECT_EQ(job_.tape_set_number, 2);
  EXPECT_EQ(job_.device_url, "tape://Weekly\\Second");
  const auto links = read_with_dbfread(db_host() / "MEDBKP.DBF");
  ASSERT_EQ(links.live().size(), 2u);
  EXPECT_EQ(links.live()[1]["SET_NUM"], "2");
  EXPECT_EQ(links.live()[1]["VOL_ID"], std::to_string(0x5f3a9c01));

  // A catalogue that does not know the tape asks once (OK appends), and the next set is
  // numbered by what is on the tape.
  forget_catalogue("5f3a9c03");
  job_.job_key = "5f3a9c03";
  answer_table unknown{{answer_ok}, {}};
  ASSERT_EQ(write_set(tape_url, 0, second, unknown.sink()).opened, 0);
  EXPECT_EQ(unknown.raised, std::vector<int>{prompt_foreign_tape_append});
  EXPECT_EQ(job_.tape_set_number, 3);
  const auto fresh = read_with_dbfread(db_host() / "MEDBKP.DBF");
  ASSERT_EQ(fresh.live().size(), 1u);
  EXPECT_EQ(fresh.live()[0]["SET_NUM"], "3");

  // Reading each set by its number.
  std::vector<uint8_t> back;
  job_.tape_set_number = 2;
  ASSERT_TRUE(read_set(tape_url, back, prompts.sink()));
  EXPECT_EQ(back, second);
  job_.tape_set_number = 1;
  ASSERT_TRUE(read_set(tape_url, back, prompts.sink()));
  EXPECT_EQ(back, first);
  EXPECT_TRUE(prompts.raised.empty());

  // Importing the tape into an empty catalogue: the tape's row and a link per set.
  forget_catalogue("5f3a9c0a");
  job_.activity = "rebuild";
  job_.tape_set_number = 1;
  job_.media_label = "*";
  ASSERT_TRUE(read_set(tape_url, back, prompts.sink()));
  EXPECT_EQ(back, first);
  EXPECT_EQ(job_.rebuild_record_id, "5f3a9c01");
  EXPECT_EQ(job_.media_label, "Weekly");
  const auto media = read_with_dbfread(db_host() / "MEDIA.DBF");
  ASSERT_EQ(media.live().size(), 1u);
  catalog::testing::expect_columns(media.live()[0], {{"VOL_ID", std::to_string(0x5f3a9c01)},
                                                     {"FILE_PTH", "Weekly"}, {"TYPE", "2"}});
  const auto imported = read_with_dbfread(db_host() / "MEDBKP.DBF");
  ASSERT_EQ(imported.live().size(), 1u);
  catalog::testing::expect_columns(imported.live()[0], {{"REC_ID", "5f3a9c01"}, {"SET_NUM", "1"}});
}

// The checks of a tape against the job, answered from a table.
TEST_F(TapeDeviceTest, TapeChecksAskAndFollowTheAnswers) {
  struct flow {
    const char* what;
    bool loaded;
    bool write_protect;
    bool autoformat;
    bool overwrite;
    const char* label;  // the job's label for the second open
    std::vector<int> answers;
    std::vector<int> raised;
    bool opens;
  } flows[] = {
      {"no tape", false, false, true, true, "Weekly", {answer_cancel}, {29}, false},
      {"write-protected", true, true, true, true, "Weekly", {answer_cancel}, {30}, false},
      {"blank, declined", true, false, false, true, "Weekly", {answer_cancel}, {33}, false},
      {"blank, destroyed", true, false, false, true, "Weekly", {answer_ignore, answer_yes}, {33, 34}, true},
      {"blank, kept", true, false, false, true, "Weekly", {answer_ignore, answer_no}, {33, 34}, false},
      {"other label, kept", true, false, false, true, "Monday", {answer_abort}, {36}, false},
      {"other label, overwritten", true, false, false, true, "Monday", {answer_ignore}, {36}, true},
      {"append, known tape taken", true, false, false, false, "Monday", {answer_ignore}, {37}, true},
      {"append, retried", true, false, false, false, "Monday", {answer_retry, answer_cancel}, {37, 37}, false},
  };
  for (const flow& f : flows) {
    SCOPED_TRACE(f.what);
    std::vector<std::string> settings;
    if (f.write_protect) settings.push_back("write_protect=1");
    lone_drive(f.loaded, settings, "drive" + std::to_string(&f - flows));
    const bool blank_case = !f.autoformat && f.label == std::string("Weekly");
    if (f.loaded && !f.write_protect && !blank_case) {
      // A tape of this system labelled "Weekly", known to the catalogue.
      job_.autoformat = true;
      job_.overwrite = true;
      job_.media_label = "Weekly";
      job_.job_key = "5f3a9c01";
      ASSERT_EQ(write_set(tape_url, 0, pattern(1000)).opened, 0);
    }
    job_.autoformat = f.autoformat;
    job_.overwrite = f.overwrite;
    job_.media_label = f.label;
    job_.job_key = "5f3a9c0f";
    answer_table prompts{f.answers, {}};
    const written_set w = write_set(tape_url, 0, pattern(1000), prompts.sink());
    EXPECT_EQ(prompts.raised, f.raised);
    EXPECT_EQ(w.opened == 0, f.opens);
    if (f.opens && !f.overwrite) {
      EXPECT_EQ(job_.media_label, "Weekly");
    }
  }
}

TEST_F(TapeDeviceTest, ReadingAnotherTapeAsks) {
  struct flow {
    const char* activity;
    int raised;
  } flows[] = {{"restore", 35}, {"backupverify", 44}};
  for (const flow& f : flows) {
    SCOPED_TRACE(f.activity);
    lone_drive(true, {}, std::string("drive-") + f.activity);
    job_.activity = "backup";
    job_.media_label = "Weekly";
    ASSERT_EQ(write_set(tape_url, 0, pattern(1000)).opened, 0);
    job_.activity = f.activity;
    job_.media_label = "Monday";
    answer_table prompts{{answer_cancel}, {}};
    std::vector<uint8_t> back;
    EXPECT_FALSE(read_set(tape_url, back, prompts.sink()));
    EXPECT_EQ(prompts.raised, std::vector<int>{f.raised});
  }
}

TEST_F(TapeDeviceTest, DeviceListShowsTheTapeDriveAndItsTape) {
  lone_drive();
  auto table = std::make_unique<QR_DEVICES>();
  build_device_list(*table);
  int i = -1;
  for (int n = 0; n < table->numdevices; ++n)
    if (table->devtype[n] == devtype_tape) i = n;
  ASSERT_GE(i, 0);
  EXPECT_STREQ(table->name[i], "Tape ID 3 [bus 0]: QUORLITH Tape");
  EXPECT_STREQ(table->filesys[i], drive_name);
  EXPECT_STREQ(table->manuf[i], "QUORLITH");
  EXPECT_STREQ(table->model[i], "Tape");
  EXPECT_EQ(table->id[i], 3);
  EXPECT_EQ(table->bus[i], 0);
  EXPECT_EQ(table->lun[i], 0);
  EXPECT_STREQ(table->volume[i], "Unknown");

  ASSERT_EQ(write_set(tape_url, 0, pattern(1000)).opened, 0);
  refresh_device_entry(*table, i);
  EXPECT_STREQ(table->volume[i], "Weekly");
  EXPECT_EQ(table->serial[i], 0x5f3a9c01u);
  EXPECT_EQ(table->caps[i][caps_media_sequence], 0);
  EXPECT_EQ(table->caps[i][caps_set_number], 0);  // a tape's first set carries 0
}

// The device list's look at the drive's tape (what a Properties page asks for) leaves the
// drive to a backup: it waits for no tape and loads none from the changer, and a backup that
// starts at the moment the look would pause for the drive, or after it, gets the drive. Before,
// the look waited up to half a minute for a tape, holding the drive, and a backup started then
// failed at once without asking for its tape; with a changer it moved the first slot's tape
// into the drive.
TEST_F(TapeDeviceTest, ALookAtTheDrivesTapeLeavesTheDriveToABackup) {
  struct look {
    const char* what;
    bool changer;  // the drive stands in a changer whose two slots hold blank tapes
    bool loaded;   // a blank tape in the drive
    std::vector<int> raised;  // each backup's prompts (answered Cancel)
    bool opens;
  } looks[] = {
      {"an empty drive", false, false, {prompt_tape_not_ready}, false},
      {"an empty drive in a changer holding tapes", true, false, {}, true},
      {"a drive holding a blank tape", false, true, {}, true},
  };
  for (const look& l : looks) {
    SCOPED_TRACE(l.what);
    forget_devices();
    if (l.changer) drive_and_changer(2);
    else lone_drive(l.loaded);
    forget_device_list();
    auto table = std::make_unique<QR_DEVICES>();
    build_device_list(*table);
    const int i = table->numdevices - 1;
    ASSERT_EQ(table->devtype[i], devtype_tape);

    struct outcome {
      bool opened;
      std::vector<int> raised;
    };
    std::vector<outcome> backups;
    const auto back_up = [&] {
      answer_table prompts;
      const bool opened = write_set(tape_url, 0, pattern(1000), prompts.sink()).opened == 0;
      backups.push_back({opened, prompts.raised});
    };
    at_next_pause() = back_up;
    set_tape_sleep(run_at_pause);
    refresh_device_entry(*table, i);
    at_next_pause() = nullptr;
    EXPECT_STREQ(table->volume[i], "Unknown");
    EXPECT_EQ(drive_holds_a_tape(), l.loaded) << "the look moved a tape";
    back_up();
    for (const outcome& b : backups) {
      EXPECT_EQ(b.opened, l.opens);
      EXPECT_EQ(b.raised, l.raised);
    }
  }
}

TEST_F(TapeDeviceTest, RefreshDuringAJobLeavesTheTapeAlone) {
  lone_drive();
  auto table = std::make_unique<QR_DEVICES>();
  build_device_list(*table);
  const int i = table->numdevices - 1;
  ASSERT_EQ(table->devtype[i], devtype_tape);

  device_handle handle;
  ASSERT_EQ(handle.attach(unistr(tape_url.c_str()), job_), 0);
  unistr lasterr;
  ASSERT_EQ(bundle::open_and_check(*handle.device(), unistr((tape_url + "|w").c_str()), 0, unistr(),
                                   nullptr, lasterr), 0);
  const auto body = pattern(100000);
  {
    bundle::bundle_stream stream(*handle.device(), true);
    stream.write_volume_header({0, "C:\\WINDOWS", key_});
    stream.begin_item("$raw$file://C:\\body.bin");
    stream.write_data(body.data(), 50000);
    const int64_t before = handle.data_offset();
    refresh_device_entry(*table, i);
    EXPECT_STREQ(table->volume[i], "Unknown");  // the cached entry
    EXPECT_EQ(handle.data_offset(), before);
    stream.write_data(body.data() + 50000, body.size() - 50000);
    stream.end_item();
    EXPECT_EQ(stream.finish(), 0);
  }
  handle.close(unistr(close_complete), 0, unistr(), nullptr);
  std::vector<uint8_t> back;
  ASSERT_TRUE(read_set(tape_url, back));
  EXPECT_EQ(back, body);
}

}  // namespace
}  // namespace qr::dev::testing
