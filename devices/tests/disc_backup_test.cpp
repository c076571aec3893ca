// Backups to CD and DVD through the disc library: set files staged on D:, burnt to an
// emulated writer (F:) whose disc reads back with isoinfo, 7z and bsdtar and through F:
// itself; sets appended to a rewritable DVD; a disc without room; staging emptied of what
// the device staged only; a set going on on a second disc and read back asking for each
// disc; spans burnt one by one with the small disc cache; another disc after a failed burn;
// a set that is on the disc already.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "catalog/qrcatalog.h"
#include "devices/device_codes.h"
#include "devices/disc_media.h"
#include "devices/media_id_file.h"
#include "devices/media_volumes.h"
#include "devices/prompt_codes.h"
#include "devices/tests/set_files_fixture.h"
#include "disc/tests/disc_tray.h"
#include "disc/zovev.h"
#include "foundation/tests/tool_output.h"
#include "platform/fs/drive_map.h"
#include "platform/sync/event.h"

namespace qr::dev::testing {
namespace {

using qr::testing::run_tool;

// A prompt sink that notes each code and gives one answer to all.
prompt_sink recording(std::vector<int>& codes, int reply) {
  return [&codes, reply](int code, const char*, const char*, const char*) {
    codes.push_back(code);
    return reply;
  };
}

// The writer lives for the whole process: the disc library finds its drives once. Its folder
// goes when the process ends.
const std::string& writer_folder() {
  static qr::testing::temp_folder root;
  static const std::string folder = [] {
    const std::string f = root.make("writer");
    std::ofstream(f + "/device.ini")
        << "type=mmc\nvendor=QUORLITH\nproduct=DVD MULTI\n"
           "writes=cdr,cdrw,dvdr,dvdrw,dvdpr,dvdprw,dvdram\n";
    root.make("mnt");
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
  void TearDown() override {
    for (const char* name : {"QrMaxCdChunk", "QrMaxCdFreeSpace", "QrSmallCdCache"}) ::unsetenv(name);
    SetFilesTest::TearDown();
  }
  // A fresh disc of `kind` in the writer, its tray closed.
  void insert(const std::string& kind, const std::string& more = "capacity=400000\n") {
    std::filesystem::remove(writer_folder() + "/medium.img");
    std::ofstream(writer_folder() + "/medium.txt") << "kind=" << kind << "\n" << more;
    close_tray();
  }
  static void close_tray() { disc::testing::close_tray('F'); }
  // Keeps the disc in the writer under `name`, or puts the disc kept under it back.
  void keep_disc(const std::string& name) {
    for (const std::string f : {"medium.txt", "medium.img"})
      std::filesystem::copy_file(writer_folder() + "/" + f, media_.path() + "/" + name + "." + f,
                                 std::filesystem::copy_options::overwrite_existing);
  }
  void put_back_disc(const std::string& name) {
    for (const std::string f : {"medium.txt", "medium.img"})
      std::filesystem::copy_file(media_.path() + "/" + name + "." + f, writer_folder() + "/" + f,
                                 std::filesystem::copy_options::overwrite_existing);
    close_tray();
  }
  // Whether the writer's tray is open (the disc came out).
  static bool tray_open() {
    std::ifstream in(writer_folder() + "/state.txt");
    for (std::string line; std::getline(in, line);)
      if (line == "tray_open=1") return true;
    return false;
  }
  std::string image() const { return writer_folder() + "/medium.img"; }
  // The tracks the drive recorded: their first blocks, in order.
  static std::vector<uint32_t> track_starts() {
    std::ifstream in(writer_folder() + "/medium.txt");
    std::vector<uint32_t> starts;
    for (std::string line; std::getline(in, line);) {
      unsigned track = 0, session = 0, start = 0;
      if (std::sscanf(line.c_str(), "track%u=%u %u", &track, &session, &start) == 3)
        starts.push_back(start);
    }
    return starts;
  }
  // The files of the disc's newest session, as isoinfo reads that session.
  std::string listing() const {
    const std::vector<uint32_t> starts = track_starts();
    const uint32_t last = starts.empty() ? 0 : starts.back();
    return run_tool("isoinfo -J -f -T " + std::to_string(last) + " -i '" + image() + "'").output;
  }

  std::string mount_;
};

TEST_F(DiscBackup, BackupToCdAndDvdReadsBack) {
  for (const char* kind : {"cdr", "cdrw", "dvdr", "dvdrw", "dvdprw"}) {
    SCOPED_TRACE(kind);
    const bool cd = kind[0] == 'c';
    insert(kind);
    std::filesystem::create_directories(d_host() + "/stage");
    std::ofstream(d_host() + "/stage/other.txt") << "not ours";
    const std::vector<uint8_t> body = pattern(300 * 1024);
    std::vector<int> prompts;
    const prompt_sink answer = recording(prompts, answer_ok);
    const written_set w = write_set("disk://D:\\stage\\base", 0, body, answer);
    ASSERT_EQ(w.opened, 0);
    EXPECT_FALSE(w.device_failed);
    EXPECT_EQ(prompts, (std::vector<int>{cd ? 10 : 19, cd ? 11 : 20}));
    const std::string img = "'" + image() + "'";
    EXPECT_NE(run_tool("isoinfo -d -i " + img).output.find("Volume id: QUORLITH"), std::string::npos);
    for (const std::string& tool : {"7z l " + img, "bsdtar -tf " + img}) {
      const std::string out = run_tool(tool).output;
      EXPECT_NE(out.find("base"), std::string::npos) << out;
      EXPECT_NE(out.find("Media.ID"), std::string::npos) << out;
    }
    // The burnt disc came out.
    EXPECT_TRUE(tray_open());
    close_tray();
    // The disc is recorded under the volume id its Media.ID names.
    media_id id;
    ASSERT_TRUE(read_media_id(unistr("F:\\Media.ID"), id));
    EXPECT_NE(DoesVolumeExist(int32_t(id.volume_id), media_disc), 0);
    // Only what the device staged is gone.
    EXPECT_TRUE(std::filesystem::exists(d_host() + "/stage/other.txt"));
    std::filesystem::remove_all(d_host() + "/stage");

    // Read to its end, the disc comes out when the job asks for it.
    job_.disc_burn = false;
    job_.disc_read = 1;
    job_.eject = true;
    std::vector<uint8_t> back;
    ASSERT_TRUE(read_set("disk://F:\\base", back));
    EXPECT_EQ(back, body);
    EXPECT_TRUE(tray_open());
    job_.disc_burn = true;
    job_.disc_read = 0;
    job_.eject = false;
  }
}

TEST_F(DiscBackup, AppendedSetsKeepEarlierOnes) {
  insert("dvdprw");
  const std::vector<std::string> names = {"first", "second", "third"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    close_tray();  // the disc came out after the last set
    const written_set w = write_set("disk://D:\\stage\\" + name, 0, pattern(100 * 1024), nullptr);
    ASSERT_EQ(w.opened, 0);
    EXPECT_FALSE(w.device_failed);
    // Later sets asking for the medium's label get the label the disc was recorded under.
    EXPECT_EQ(job_.media_label, "Weekly");
    job_.media_label = "*";
  }
  const std::string listing = run_tool("xorriso -indev '" + image() + "' -ls / ").output;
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
  const prompt_sink answer = recording(prompts, answer_cancel);
  const written_set w = write_set("disk://D:\\stage\\base", 0, pattern(1024), answer);
  ::unsetenv("QrMaxCdChunk");
  EXPECT_NE(w.opened, 0);
  EXPECT_EQ(prompts, std::vector<int>{43});
}

// A disc that fills is burnt before the next one is asked for; reading the set back asks for
// each disc in turn.
TEST_F(DiscBackup, AFullDiscGoesOnOnTheNextAndReadsBackDiscByDisc) {
  insert("cdr");
  ::setenv("QrMaxCdFreeSpace", "3", 1);  // 3 MiB: room for the margin and one span
  const std::vector<uint8_t> body = pattern(4 * 1048576);
  std::vector<int> prompts;
  auto answer = [&](int code, const char* text1, const char*, const char*) {
    prompts.push_back(code);
    if (code == prompt_next_disc) {
      EXPECT_STREQ(text1, "2");
      keep_disc("first");
      insert("cdr");
    }
    return int(answer_ok);
  };
  const written_set w = write_set("disk://D:\\stage\\base", 0, body, answer);
  ASSERT_EQ(w.opened, 0);
  EXPECT_FALSE(w.device_failed);
  EXPECT_EQ(prompts, (std::vector<int>{10, 11, 2, 10, 11}));
  keep_disc("second");
  EXPECT_EQ(job_.spans.medium_of(1), 1);
  put_back_disc("first");
  const std::string first = listing();
  EXPECT_NE(first.find("base"), std::string::npos) << first;
  EXPECT_NE(first.find("Media.ID"), std::string::npos) << first;

  // The second disc is in the drive; the first span is asked for, then the second.
  put_back_disc("second");
  job_.disc_burn = false;
  job_.disc_read = 1;
  std::vector<std::string> asked;
  auto swap = [&](int code, const char* text1, const char*, const char*) {
    EXPECT_EQ(code, prompt_missing_disc_file);
    asked.push_back(text1);
    put_back_disc(asked.size() == 1 ? "first" : "second");
    return int(answer_ok);
  };
  std::vector<uint8_t> back;
  ASSERT_TRUE(read_set("disk://F:\\base", back, swap));
  EXPECT_EQ(back, body);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].rfind("F:\\base", 0), 0u) << asked[0];
  EXPECT_NE(asked[1].find("base_002"), std::string::npos) << asked[1];

  // Cancelled, the wait gives up.
  put_back_disc("second");
  auto cancel = [](int, const char*, const char*, const char*) { return int(answer_cancel); };
  EXPECT_FALSE(read_set("disk://F:\\base", back, cancel));
}

// With the small disc cache, a disc that holds a session takes each span as a session of its
// own at once; without it the spans wait for the set's end.
TEST_F(DiscBackup, SmallDiscCacheBurnsEachSpanAtOnce) {
  struct round {
    const char* cache;
    std::vector<int> prompts;
  };
  for (const round& r : {round{"off", {10, 11}}, round{"On", {10, 11, 10, 11, 10, 11}}}) {
    SCOPED_TRACE(r.cache);
    ::setenv("QrSmallCdCache", r.cache, 1);
    insert("cdr");
    ASSERT_EQ(write_set("disk://D:\\stage\\first", 0, pattern(1024)).opened, 0);
    close_tray();
    std::vector<int> prompts;
    const prompt_sink answer = recording(prompts, answer_ok);
    const written_set w = write_set("disk://D:\\stage\\spans", 100, pattern(250 * 1024), answer);
    ASSERT_EQ(w.opened, 0);
    EXPECT_FALSE(w.device_failed);
    EXPECT_EQ(prompts, r.prompts);
    // One session for the first set, then one per burn.
    EXPECT_EQ(track_starts().size(), 1 + r.prompts.size() / 2);
    const std::string files = listing();
    for (const char* name : {"first", "spans", "spans_002", "spans_003"})
      EXPECT_NE(files.find(name), std::string::npos) << name << "\n" << files;
    job_.disc_burn = false;
    std::vector<uint8_t> back;
    EXPECT_TRUE(read_set("disk://F:\\spans", back));
    EXPECT_EQ(back, pattern(250 * 1024));
    job_.disc_burn = true;
  }
}

// A burn that fails asks whether to go on with another disc: Yes burns every staged span
// there, No gives the set up.
TEST_F(DiscBackup, AFailedBurnGoesOnOnAnotherDiscOrGivesUp) {
  for (const int reply : {int(answer_yes), int(answer_no)}) {
    SCOPED_TRACE(reply);
    // The disc is smaller than the room the variable claims: the write runs off its end.
    insert("cdr", "capacity=600\n");
    ::setenv("QrMaxCdFreeSpace", "100", 1);
    std::vector<int> prompts;
    auto answer = [&](int code, const char*, const char*, const char*) {
      prompts.push_back(code);
      if (code == prompt_burn_failed) return reply;
      if (code == prompt_next_disc) insert("cdr");
      return int(answer_ok);
    };
    const written_set w = write_set("disk://D:\\stage\\base", 1024, pattern(2 * 1048576), answer);
    ASSERT_EQ(w.opened, 0);
    EXPECT_EQ(w.device_failed, reply == answer_no);
    const std::vector<int> head = {10, 11, prompt_burn_failed};
    ASSERT_GE(prompts.size(), head.size());
    EXPECT_EQ(std::vector<int>(prompts.begin(), prompts.begin() + 3), head);
    if (reply == answer_yes) {
      EXPECT_EQ(std::vector<int>(prompts.begin() + 3, prompts.end()), (std::vector<int>{2, 10, 11}));
      const std::string files = listing();
      for (const char* name : {"base", "base_002", "Media.ID"})
        EXPECT_NE(files.find(name), std::string::npos) << name << "\n" << files;
    }
    EXPECT_FALSE(std::filesystem::exists(d_host() + "/stage/base"));
  }
}

// A stop while the disc is being written: the job's cancel flag and the write's event end
// the wait, the write is cancelled, the staging discarded and the set not complete.
TEST_F(DiscBackup, AStopDuringTheBurnCancelsIt) {
  insert("cdr");
  std::atomic<bool> cancel{false};
  job_.disc.cancel = &cancel;
  std::thread stopper;
  std::vector<int> prompts;
  bool stop = true;
  auto answer = [&](int code, const char*, const char*, const char*) {
    prompts.push_back(code);
    if (code == prompt_cd_write_started && stop) {
      // As the engine's stop does, once the write has made its event.
      stopper = std::thread([&cancel] {
        sync::event done;
        for (int i = 0; i < 100000; ++i) {
          if (done.open(disc::ZOvEv::EventName("QrWriteComplete")) == sync::status::ok) break;
          std::this_thread::yield();
        }
        cancel.store(true);
        done.set();
      });
    }
    return int(answer_ok);
  };
  const written_set w = write_set("disk://D:\\stage\\base", 0, pattern(4 * 1048576), answer);
  if (stopper.joinable()) stopper.join();
  ASSERT_EQ(w.opened, 0);
  EXPECT_TRUE(w.device_failed);
  EXPECT_EQ(prompts, (std::vector<int>{10, 11}));
  EXPECT_FALSE(std::filesystem::exists(d_host() + "/stage/base.qk7"));
  EXPECT_TRUE(tray_open());

  // The next disc backup of the same process ends with its burn: the disc holds its set whole
  // when it returns. Before, the stopped write's event was still set, and the next burn was
  // taken for done as soon as it began.
  cancel.store(false);
  stop = false;
  insert("cdr");
  prompts.clear();
  const std::vector<uint8_t> body = pattern(6 * 1048576);
  const written_set next = write_set("disk://D:\\stage\\next", 0, body, answer);
  ASSERT_EQ(next.opened, 0);
  EXPECT_FALSE(next.device_failed);
  close_tray();
  job_.disc_burn = false;
  job_.disc_read = 1;
  std::vector<uint8_t> back;
  ASSERT_TRUE(read_set("disk://F:\\next", back));
  EXPECT_EQ(back, body);
}

// A set given up before its end (a stop): nothing is burnt, and every span this device staged
// is gone, the open one too; other files of the folder stay.
TEST_F(DiscBackup, AGivenUpSetLeavesNothingStaged) {
  insert("cdr");
  std::filesystem::create_directories(d_host() + "/stage");
  std::ofstream(d_host() + "/stage/other.txt") << "not ours";
  std::vector<int> prompts;
  const written_set w = write_set("disk://D:\\stage\\base", 100, pattern(250 * 1024),
                                  recording(prompts, answer_ok), close_discard);
  ASSERT_EQ(w.opened, 0);
  EXPECT_TRUE(prompts.empty());
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(d_host() + "/stage"))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"other.txt"});
  EXPECT_FALSE(std::filesystem::exists(image()));
}

// A set of the same name on the disc: only Ignore replaces it.
TEST_F(DiscBackup, ASetAlreadyOnTheDiscIsReplacedOnlyOnIgnore) {
  job_.disc.drive_path = "F:\\base";
  insert("dvdprw");
  ASSERT_EQ(write_set("disk://D:\\stage\\base", 0, pattern(1024)).opened, 0);
  media_id first;
  ASSERT_TRUE(read_media_id(unistr("F:\\Media.ID"), first));
  static std::vector<int32_t> deleted;
  deleted.clear();
  set_media_row_deleter([](int32_t volume) {
    deleted.push_back(volume);
    return 0;
  });
  struct round {
    int reply;
    bool opened;
  };
  for (const round& r : {round{answer_cancel, false}, round{answer_abort, false},
                         round{answer_retry, false}, round{answer_ignore, true}}) {
    SCOPED_TRACE(r.reply);
    close_tray();
    std::vector<int> prompts;
    auto answer = [&](int code, const char*, const char*, const char*) {
      prompts.push_back(code);
      return code == prompt_set_file_exists ? r.reply : int(answer_ok);
    };
    const written_set w = write_set("disk://D:\\stage\\base", 0, pattern(2048), answer);
    EXPECT_EQ(w.opened == 0, r.opened);
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts[0], prompt_set_file_exists);
  }
  set_media_row_deleter(nullptr);
  // The replaced disc's record went; the disc is labelled anew.
  EXPECT_EQ(deleted, std::vector<int32_t>{int32_t(first.volume_id)});
  close_tray();
  media_id now;
  ASSERT_TRUE(read_media_id(unistr("F:\\Media.ID"), now));
  EXPECT_NE(now.volume_id, first.volume_id);
  EXPECT_NE(DoesVolumeExist(int32_t(now.volume_id), media_disc), 0);
  job_.disc_burn = false;
  std::vector<uint8_t> back;
  ASSERT_TRUE(read_set("disk://F:\\base", back));
  EXPECT_EQ(back, pattern(2048));
}

}  // namespace
}  // namespace qr::dev::testing
