// The disc class as the engine, the service and the desktop program use it: writes to
// emulated CD and DVD media that read back with isoinfo, 7z and bsdtar and through the drive
// letter, appended sessions on rewritable DVDs, erasing, cancelling, waits that always end,
// and the media queries on each medium and on an empty tray.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

#include "disc/disc_codes.h"
#include "disc/tests/image_fixture.h"
#include "disc/zovev.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"
#include "platform/resources/string_table.h"
#include "platform/sync/event.h"

namespace qr::disc::testing {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The texts of the library's messages while it lives (they come from the writer's thread).
class message_log {
 public:
  message_log() {
    ZOvEv::SetMessageHook([this](const disc_message& message) {
      std::lock_guard<std::mutex> hold(lock_);
      texts_.push_back(message.text);
    });
  }
  ~message_log() { ZOvEv::SetMessageHook(nullptr); }
  std::vector<std::string> texts() const {
    std::lock_guard<std::mutex> hold(lock_);
    return texts_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> texts_;
};

// One CD writer (E:) and one DVD writer (F:) for the whole process: the library finds its
// drives once. C: holds the sources, Q: the library's folder (its image cache).
class DiscFront : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new qr::testing::temp_folder();
    ::setenv("QR_REGISTRY_ROOT", root_->make("registry").c_str(), 1);
    ::setenv("QR_OBJECT_NAMESPACE", ("front" + std::to_string(::getpid())).c_str(), 1);
    cd_ = make_writer("cdw", "writes=cdr,cdrw\nunderrun=buf\nmax_write_speed=7056\n");
    dvd_ = make_writer("dvdw", "writes=cdr,cdrw,dvdr,dvdrw,dvdpr,dvdprw,dvdram\n");
    const std::string list = "C=" + root_->make("src") + ";E=" + root_->make("mntE") +
                             ",type=cdrom,device=" + cd_ + ";F=" + root_->make("mntF") +
                             ",type=cdrom,device=" + dvd_ + ";Q=" + QR_BURN_DIR + ";";
    ::setenv("QR_DRIVES", list.c_str(), 1);
    fs::reload_drive_map();
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  static std::string make_writer(const std::string& name, const std::string& settings) {
    const std::string folder = root_->make(name);
    std::ofstream(folder + "/device.ini") << "type=mmc\nvendor=QUORLITH\nproduct=" << name
                                          << "\n" << settings;
    return folder;
  }
  // A fresh disc of `kind` in the writer (an empty kind empties the tray).
  static void insert(const std::string& writer, const std::string& kind,
                     const std::string& more = "capacity=40000\n") {
    std::filesystem::remove(writer + "/medium.img");
    std::filesystem::remove(writer + "/medium.txt");
    if (!kind.empty()) std::ofstream(writer + "/medium.txt") << "kind=" << kind << "\n" << more;
  }
  int drive_of(char letter) {
    char out[2] = {};
    for (int i = 0; i < z_.GetDriveCount(); ++i) {
      z_.GetDriveLetter(i, out);
      if (out[0] == letter) return i;
    }
    return -1;
  }
  // Opens the drive and closes its tray (an earlier test may have ejected it).
  void open(char letter) {
    ASSERT_TRUE(z_.OpenDrive(drive_of(letter)));
    z_.Load();
  }
  std::string source(const std::string& name, size_t size, char fill) {
    const std::string path = root_->path() + "/src/" + name;
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
    return "C:\\" + name;
  }
  // Adds the files and writes a session named "Quorlith", leaving the disc open.
  void burn(const std::vector<std::string>& names) {
    for (const std::string& name : names)
      ASSERT_TRUE(z_.InsertIsoItem(("\\" + name).c_str(),
                                   source(name, 100000 + name.size() * 777, name[0]).c_str()));
    ASSERT_TRUE(z_.WriteCD("Quorlith", 0, true, false, false));
    z_.WaitForWrite();
    ASSERT_EQ(z_.GetStatus().LastWriteStatus, last_write_complete) << z_.GetStatus().status;
  }
  static std::string mount(char letter) { return root_->path() + "/mnt" + letter; }
  // A write of 60 MB to a fresh CD, under way when this returns.
  void start_long_write() {
    insert(cd_, "cdr", "capacity=200000\n");
    open('E');
    z_.ClearIsoImage();
    ASSERT_TRUE(z_.InsertIsoItem("\\big.qbk", source("big.qbk", 60 << 20, 'b').c_str()));
    ASSERT_TRUE(z_.WriteCD("Quorlith", 0, true, false, false));
    wait_until_writing();
  }
  // Until this write has written blocks (the record's percentage alone may be the last
  // write's) or ended.
  void wait_until_writing() {
    for (;;) {
      const _QRCD_STATUS status = z_.GetStatus();
      if (status.LastWriteStatus != 0) return;
      if (std::string(status.status).rfind("Writing disc: ", 0) == 0 && status.percentComplete >= 1)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  static qr::testing::temp_folder* root_;
  static std::string cd_, dvd_;
  ZOvEv z_;
};

qr::testing::temp_folder* DiscFront::root_ = nullptr;
std::string DiscFront::cd_, DiscFront::dvd_;

TEST_F(DiscFront, WrittenDiscReadsBackWithTheTools) {
  for (const auto& [letter, kind] : {std::pair{'E', "cdr"}, std::pair{'F', "dvdprw"}}) {
    SCOPED_TRACE(kind);
    insert(letter == 'E' ? cd_ : dvd_, kind);
    open(letter);
    z_.ClearIsoImage();
    burn({"Set0001.qbk", "Media.ID"});
    const std::string img = shell_quoted((letter == 'E' ? cd_ : dvd_) + "/medium.img");
    EXPECT_NE(run("isoinfo -d -i " + img).output.find("Volume id: QUORLITH"), std::string::npos);
    for (const std::string& tool : {"7z l " + img, "bsdtar -tf " + img}) {
      const std::string out = run(tool).output;
      EXPECT_NE(out.find("Set0001.qbk"), std::string::npos) << tool << "\n" << out;
      EXPECT_NE(out.find("Media.ID"), std::string::npos) << tool << "\n" << out;
    }
    EXPECT_EQ(slurp(mount(letter) + "/Set0001.qbk"), slurp(root_->path() + "/src/Set0001.qbk"));
    EXPECT_FALSE(z_.IsDiscEmpty());
  }
}

TEST_F(DiscFront, AppendedSessionsKeepEveryEarlierFile) {
  insert(dvd_, "dvdprw");
  open('F');
  const std::vector<std::string> sets = {"Set0001.qbk", "Set0002.qbk", "Set0003.qbk"};
  for (const std::string& set : sets) {
    SCOPED_TRACE(set);
    z_.ClearIsoImage();
    if (!z_.IsDiscEmpty()) {
      ASSERT_TRUE(z_.ImportIso());
    }
    burn({set});
  }
  const std::string img = shell_quoted(dvd_ + "/medium.img");
  const std::string listing = run("xorriso -indev " + img + " -ls / 2>&1").output;
  for (const std::string& set : sets) {
    EXPECT_NE(listing.find(set), std::string::npos) << listing;
    EXPECT_EQ(run("cmp " + shell_quoted(mount('F') + "/" + set) + " " +
                  shell_quoted(root_->path() + "/src/" + set)).status, 0) << set;
  }
}

// Whatever of a tree cannot be put on the disc is named as soon as the write starts, with
// why: a special file, a link and a file too large for the disc's records; a name's bytes
// that are not UTF-8 as U+FFFD, so that the message is UTF-8. None of them is listed.
TEST_F(DiscFront, TreeWithSpecialFilesBurnsAndNamesWhatItLeavesOut) {
  insert(cd_, "cdr");
  open('E');
  z_.ClearIsoImage();
  const std::string tree = root_->path() + "/src/special";
  std::filesystem::create_directories(tree + "/inner");
  std::ofstream(tree + "/kept.txt") << "kept\n";
  ASSERT_EQ(0, ::mkfifo((tree + "/pipe").c_str(), 0600));
  ASSERT_EQ(0, ::mkfifo((tree + "/odd\377").c_str(), 0600));  // a name that is not UTF-8
  std::filesystem::create_symlink("kept.txt", tree + "/link");
  std::filesystem::create_directory_symlink("..", tree + "/inner/up");
  std::ofstream(tree + "/big.bin").close();
  std::filesystem::resize_file(tree + "/big.bin", (uint64_t(4) << 30) + 1);  // sparse
  // Messages come from the writer's thread.
  std::mutex lock;
  std::vector<std::string> messages;
  ZOvEv::SetMessageHook([&](const disc_message& message) {
    std::lock_guard<std::mutex> hold(lock);
    messages.push_back(message.text);
  });
  ASSERT_TRUE(z_.InsertIsoItem("\\special", "C:\\special"));
  ASSERT_TRUE(z_.WriteCD("Quorlith", 0, true, false, false));
  z_.WaitForWrite();
  ZOvEv::SetMessageHook(nullptr);
  // The pipe is never waited on: the write ends, its item reported unreadable on the way.
  EXPECT_EQ(z_.GetStatus().LastWriteStatus, last_write_complete) << z_.GetStatus().status;
  EXPECT_EQ(z_.GetStatus().trackStatus, track_image_read);
  const std::string link = " (left out: a symbolic link, never followed)";
  // A pipe was listed as an empty file before.
  const std::string special = " (left out: a named pipe, a socket or a device, not a file of data)";
  EXPECT_EQ((std::set<std::string>{
                "Track File Error: C:\\special\\pipe" + special,
                "Track File Error: C:\\special\\odd\xEF\xBF\xBD" + special,
                "Track File Error: C:\\special\\link" + link,
                "Track File Error: C:\\special\\inner\\up" + link,
                "Track File Error: C:\\special\\big.bin (left out: 4 GiB or larger, more than a "
                "disc file holds)"}),
            std::set<std::string>(messages.begin(), messages.end()));
  EXPECT_EQ(messages.size(), 5u);
  // The write keeps its account for whoever started it: each is an item left out.
  const std::vector<disc_message> kept = *z_.Messages();
  // Kept once: every reader is given the listener's own list.
  EXPECT_EQ(z_.Messages().get(), z_.Messages().get());
  ASSERT_EQ(kept.size(), messages.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].text, messages[i]);
    EXPECT_EQ(kept[i].kind, disc_message_kind::left_out) << kept[i].text;
  }
  const std::string img = shell_quoted(cd_ + "/medium.img");
  EXPECT_EQ(run("bsdtar -xOf " + img + " special/kept.txt").output, "kept\n");
  const std::string listing = run_stdout("xorriso -indev " + img + " -find /").output;
  for (const char* absent : {"link", "up", "big.bin", "pipe", "odd"})
    EXPECT_EQ(listing.find(absent), std::string::npos) << absent << "\n" << listing;
  std::filesystem::remove_all(tree);
}

TEST_F(DiscFront, VolumeNameMayBeAStringResourceNumber) {
  insert(cd_, "cdr");
  open('E');
  z_.ClearIsoImage();
  ASSERT_TRUE(z_.InsertIsoItem("\\Set0001.qbk", source("Set0001.qbk", 5000, 's').c_str()));
  // The number's text comes from the program's string table, which the library sees as the
  // program does. Before, the number was read as the address of a text.
  res::install_string_table(nullptr, {{300, "Monthly"}});
  ASSERT_TRUE(z_.WriteCD(reinterpret_cast<const char*>(uintptr_t(300)), 0, true, false, false));
  z_.WaitForWrite();
  res::remove_string_table(nullptr);
  ASSERT_EQ(z_.GetStatus().LastWriteStatus, last_write_complete) << z_.GetStatus().status;
  const std::string info = run("isoinfo -d -i " + shell_quoted(cd_ + "/medium.img")).output;
  EXPECT_NE(info.find("Volume id: MONTHLY\n"), std::string::npos) << info;
}

TEST_F(DiscFront, EraseWaitEndsWhateverTheOutcome) {
  struct Case {
    char letter;
    const char* kind;
    bool quick;
    const char* text;
    int32_t last;
  } cases[] = {{'E', "cdrw", true, "Erase complete", last_write_none},
               {'E', "cdrw", false, "Erase complete", last_write_none},
               {'F', "dvdrw", true, "Erase complete", last_write_none},
               {'E', "cdr", true, "Write error", last_write_failed},
               // The failure before is not this erase's: a client that follows the erase by
               // the record reads it as done. (Before, the record kept saying failed.)
               {'E', "cdrw", true, "Erase complete", last_write_none}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.quick ? " quick" : " full"));
    insert(c.letter == 'E' ? cd_ : dvd_, c.kind);
    open(c.letter);
    ASSERT_TRUE(z_.EraseDisc(c.quick));
    EXPECT_EQ(z_.WaitForErase(), 0);
    EXPECT_STREQ(z_.GetStatus().status, c.text);
    EXPECT_EQ(z_.GetStatus().LastWriteStatus, c.last);
  }
}

// With nothing running each wait returns (a wait that hung would end the test at its time
// limit) and changes nothing: the status and the disc stay as they were, and the cancel asked
// of no write is not kept for the next one, which writes whole and whose wait ends with it.
TEST_F(DiscFront, WaitsWithNothingRunningReturnAtOnce) {
  insert(cd_, "cdr");
  open('E');
  const _QRCD_STATUS before = z_.GetStatus();
  z_.WaitForWrite();
  EXPECT_EQ(z_.WaitForErase(), 0);
  z_.CancelWrite();
  z_.WaitForCancel();
  const _QRCD_STATUS after = z_.GetStatus();
  EXPECT_STREQ(after.status, before.status);
  EXPECT_EQ(after.LastWriteStatus, before.LastWriteStatus);
  EXPECT_NE(after.LastWriteStatus, last_write_cancelled);
  EXPECT_TRUE(z_.IsDiscEmpty());
  EXPECT_FALSE(std::filesystem::exists(cd_ + "/medium.img"));

  z_.ClearIsoImage();
  burn({"Set0001.qbk"});
  EXPECT_STRNE(z_.GetStatus().status, "Write cancelled");
  EXPECT_EQ(run("cmp " + shell_quoted(mount('E') + "/Set0001.qbk") + " " +
                shell_quoted(root_->path() + "/src/Set0001.qbk")).status, 0);
}

TEST_F(DiscFront, CancelMidWriteEndsWithItsNotice) {
  ASSERT_NO_FATAL_FAILURE(start_long_write());
  z_.CancelWrite();
  z_.WaitForCancel();
  EXPECT_EQ(z_.GetStatus().LastWriteStatus, last_write_cancelled);
  EXPECT_STREQ(z_.GetStatus().status, "Write cancelled");
  EXPECT_TRUE(z_.Eject());  // the drive was unlocked
}

// As the engine runs a stopped disc backup and the next one: the stop sets the write's event
// from outside, the job cancels and waits for the cancel, and the next write's wait ends with
// that write alone. Before, the cancelled write had set its event as well, and the next wait
// returned mid-write.
TEST_F(DiscFront, AWriteAfterAStoppedWriteWaitsForItsOwnEnd) {
  ASSERT_NO_FATAL_FAILURE(start_long_write());
  {
    sync::event stop;
    ASSERT_EQ(stop.open(ZOvEv::EventName("QrWriteComplete")), sync::status::ok);
    ASSERT_TRUE(sync::succeeded(stop.set()));
  }
  z_.WaitForWrite();
  z_.CancelWrite();
  z_.WaitForCancel();
  ASSERT_EQ(z_.GetStatus().LastWriteStatus, last_write_cancelled);

  insert(cd_, "cdr", "capacity=200000\n");
  open('E');
  ASSERT_TRUE(z_.ClearIsoImage());
  ASSERT_TRUE(z_.InsertIsoItem("\\next.qbk", source("next.qbk", 20 << 20, 'n').c_str()));
  ASSERT_TRUE(z_.WriteCD("Quorlith", 0, true, false, false));
  z_.WaitForWrite();
  EXPECT_EQ(z_.GetStatus().LastWriteStatus, last_write_complete) << z_.GetStatus().status;
  EXPECT_EQ(run("cmp " + shell_quoted(mount('E') + "/next.qbk") + " " +
                shell_quoted(root_->path() + "/src/next.qbk")).status, 0);
}

// Once a write's wait returns the drive is free: the image clears and the new session is
// imported at once, every time. Before, the writer was still busy for a moment after telling
// its end, and the clear did nothing without a word.
TEST_F(DiscFront, TheDriveIsFreeOnceTheWriteToldItsEnd) {
  insert(dvd_, "dvdprw");
  open('F');
  ASSERT_TRUE(z_.ClearIsoImage());
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    burn({"Set" + std::to_string(1000 + round) + ".qbk"});
    ASSERT_TRUE(z_.ClearIsoImage()) << z_.GetStatus().status;
    ASSERT_TRUE(z_.ImportIso()) << z_.GetStatus().status;
  }
}

// The drive letter's view is emptied and filled only in the process's own folder, which
// nobody else writes, reached without a link: a link put in its place (by whoever may write
// the folder holding it) leads the refresh nowhere, and a folder others may write is left as
// it is. Before, the refresh emptied whatever the link led to.
TEST_F(DiscFront, TheDiscViewIsFilledOnlyInItsOwnFolder) {
  insert(cd_, "cdr");
  open('E');
  ASSERT_TRUE(z_.ClearIsoImage());
  burn({"Set0001.qbk"});
  const std::string view = mount('E');
  ASSERT_TRUE(std::filesystem::exists(view + "/Set0001.qbk"));
  const std::string elsewhere = root_->make("elsewhere");
  std::ofstream(elsewhere + "/keep.txt") << "keep\n";
  std::filesystem::rename(view, view + ".was");
  std::filesystem::create_directory_symlink(elsewhere, view);
  EXPECT_TRUE(z_.Load());
  EXPECT_EQ(slurp(elsewhere + "/keep.txt"), "keep\n");
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "/Set0001.qbk"));
  std::filesystem::remove(view);
  std::filesystem::rename(view + ".was", view);

  std::ofstream(view + "/stray.txt") << "stray\n";
  ASSERT_EQ(::chmod(view.c_str(), 0777), 0);
  z_.Load();
  EXPECT_TRUE(std::filesystem::exists(view + "/stray.txt"));
  ASSERT_EQ(::chmod(view.c_str(), 0755), 0);
  EXPECT_TRUE(z_.Load());
  EXPECT_FALSE(std::filesystem::exists(view + "/stray.txt"));
  EXPECT_EQ(slurp(view + "/Set0001.qbk"), slurp(root_->path() + "/src/Set0001.qbk"));
}

// Whether a process of user `uid` in the group `gid` alone reads the file at `path`, and
// whether it may write or change it.
struct user_access {
  bool reads = false;
  bool changes = false;
};
user_access access_of(uid_t uid, gid_t gid, const std::string& path) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const gid_t groups[] = {gid};
    char found[2] = {'0', '0'};
    if (::setgroups(1, groups) == 0 && ::setresgid(gid, gid, gid) == 0 &&
        ::setresuid(uid, uid, uid) == 0) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      char byte = 0;
      found[0] = fd >= 0 && ::read(fd, &byte, 1) == 1 ? '1' : '0';
      const int written = ::open(path.c_str(), O_WRONLY);
      found[1] = written >= 0 || ::chmod(path.c_str(), 0666) == 0 ? '1' : '0';
    }
    (void)!::write(fds[1], found, 2);
    ::_exit(0);
  }
  ::close(fds[1]);
  char found[2] = {'0', '0'};
  const bool told = ::read(fds[0], found, 2) == 2;
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  return {told && found[0] == '1', told && found[1] == '1'};
}

// Each item of a disc reads in its drive letter's view as the disc records it, as a mounted
// disc would show it: a user's private file and folder stay hers, a file of her group is her
// group's, an open file everyone's, root's own root's; and nobody but the service changes the
// view. Before, every file of the view read as root's 0444, whatever its source had let.
TEST_F(DiscFront, EachItemReadsInTheViewAsTheDiscRecordsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  constexpr uid_t alice = 4242, bob = 4545, outsider = 4646;
  constexpr gid_t team = 4343, nobody_group = 4444;
  const std::string src = root_->path() + "/src";
  const auto make = [&](const std::string& name, uid_t owner, gid_t group, mode_t mode) {
    const std::string path = src + "/" + name;
    std::ofstream(path) << name << "\n";
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  };
  std::filesystem::create_directories(src + "/private");
  ASSERT_NO_FATAL_FAILURE(make("private/mine.txt", alice, nobody_group, 0600));
  ASSERT_EQ(::chown((src + "/private").c_str(), alice, nobody_group), 0);
  ASSERT_EQ(::chmod((src + "/private").c_str(), 0700), 0);
  ASSERT_NO_FATAL_FAILURE(make("team.txt", alice, team, 0640));
  ASSERT_NO_FATAL_FAILURE(make("open.txt", alice, team, 0644));
  ASSERT_NO_FATAL_FAILURE(make("root.txt", 0, 0, 0600));
  ASSERT_NO_FATAL_FAILURE(make("later.txt", 0, 0, 0644));
  insert(cd_, "cdr");
  open('E');
  ASSERT_TRUE(z_.ClearIsoImage());
  ASSERT_TRUE(z_.InsertIsoItem("\\private", "C:\\private"));
  for (const std::string name : {"team.txt", "open.txt", "root.txt", "later.txt"})
    ASSERT_TRUE(z_.InsertIsoItem(("\\" + name).c_str(), ("C:\\" + name).c_str()));
  // Made private between its insert and the write: the disc lets read it as it is now.
  ASSERT_NO_FATAL_FAILURE(make("later.txt", alice, nobody_group, 0600));
  ASSERT_TRUE(z_.WriteCD("Quorlith", 0, true, false, false));
  z_.WaitForWrite();
  ASSERT_EQ(z_.GetStatus().LastWriteStatus, last_write_complete) << z_.GetStatus().status;

  // The disc itself records them so, with the read bits alone.
  const std::string listing =
      run("bsdtar --numeric-owner -tvf " + shell_quoted(cd_ + "/medium.img")).output;
  for (const char* line :
       {"dr-x------  2 4242   4444", "-r--------  1 4242   4444", "-r--r-----  1 4242   4343",
        "-r--r--r--  1 4242   4343", "-r--------  1 0      0"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  const std::string view = mount('E');
  // Anyone may reach the view, as a drive letter's folder is reached.
  for (const std::string& folder : {root_->path(), view})
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  struct access_case {
    const char* file;
    uid_t uid;
    gid_t gid;
    bool reads;
  };
  const access_case cases[] = {
      {"private/mine.txt", alice, nobody_group, true},
      {"private/mine.txt", bob, team, false},
      {"private/mine.txt", outsider, nobody_group, false},
      {"team.txt", alice, nobody_group, true},
      {"team.txt", bob, team, true},
      {"team.txt", outsider, nobody_group, false},
      {"open.txt", outsider, nobody_group, true},
      {"root.txt", alice, nobody_group, false},
      {"root.txt", bob, team, false},
      {"later.txt", alice, nobody_group, true},
      {"later.txt", outsider, nobody_group, false},
  };
  for (const access_case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as " + std::to_string(c.uid));
    const user_access found = access_of(c.uid, c.gid, view + "/" + c.file);
    EXPECT_EQ(found.reads, c.reads);
    EXPECT_FALSE(found.changes);
    struct stat st {};
    ASSERT_EQ(::lstat((view + "/" + c.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "the view's copy is not the service's own";
  }
  EXPECT_EQ(slurp(view + "/private/mine.txt"), "private/mine.txt\n");
}

TEST_F(DiscFront, RefusedItemsAndWrites) {
  insert(cd_, "cdr");
  open('E');
  z_.ClearIsoImage();
  EXPECT_FALSE(z_.InsertIsoItem("\\gone.qbk", "C:\\no such file.qbk"));
  EXPECT_FALSE(z_.WriteCD(nullptr, 0, true, false, false));  // no image file chosen
}

// A refused write says why, and only what is true: no read-buffer failure or drive sense
// follows the reason. A write with nothing to write says so and does not start.
TEST_F(DiscFront, ARefusedWriteSaysWhyAndNothingElse) {
  insert(cd_, "cdr");
  open('E');
  z_.ClearIsoImage();
  ASSERT_TRUE(z_.InsertIsoItem("\\Set0001.qbk", source("Set0001.qbk", 5000, 's').c_str()));
  // A folder where the image's cache file goes: the image cannot be made.
  const std::string cache =
      std::string(QR_BURN_DIR) + "/Quorlith." + std::to_string(::getpid()) + ".isf";
  std::filesystem::create_directory(cache);
  std::vector<std::string> texts;
  {
    message_log log;
    ASSERT_TRUE(z_.WriteCD("Quorlith", 0, true, false, false));
    z_.WaitForWrite();
    texts = log.texts();
  }
  std::filesystem::remove(cache);
  EXPECT_EQ(z_.GetStatus().LastWriteStatus, last_write_failed);
  ASSERT_EQ(2u, texts.size());
  EXPECT_EQ(0u, texts[0].find("Track File Error: ")) << texts[0];
  EXPECT_NE(std::string::npos,
            texts[0].find("(the disc cannot be written: the image's cache file cannot be made)"))
      << texts[0];
  EXPECT_EQ("The write stopped: the data to write could not be made or opened.  - Type:7",
            texts[1]);

  z_.ClearIsoImage();
  message_log log;
  EXPECT_FALSE(z_.WriteCD("Quorlith", 0, true, false, false));
  EXPECT_STREQ("Nothing to write: the image holds no file and no folder.", z_.GetStatus().status);
  EXPECT_EQ(std::vector<std::string>{"Nothing to write: the image holds no file and no folder."},
            log.texts());
}

// Files that changed since they were added are written as they are now, and named; one that
// is gone is named and not listed. Before, the disc held a grown file's first bytes, a shrunk
// one made up with zeros, and a deleted one as zeros, without a word of how.
TEST_F(DiscFront, FilesChangedBeforeTheWriteAreNamedAndWrittenAsTheyAreNow) {
  insert(cd_, "cdr");
  open('E');
  z_.ClearIsoImage();
  for (const char* name : {"grown.txt", "shrunk.txt", "deleted.txt"})
    ASSERT_TRUE(
        z_.InsertIsoItem((std::string("\\") + name).c_str(), source(name, 10000, name[0]).c_str()));
  source("grown.txt", 40000, 'G');
  source("shrunk.txt", 100, 'S');
  std::filesystem::remove(root_->path() + "/src/deleted.txt");
  message_log log;
  ASSERT_TRUE(z_.WriteCD("Quorlith", 0, true, false, false));
  z_.WaitForWrite();
  EXPECT_EQ(z_.GetStatus().LastWriteStatus, last_write_complete) << z_.GetStatus().status;
  const std::string changed = " (changed since it was added: ";
  const std::vector<std::string> texts = log.texts();
  EXPECT_EQ((std::set<std::string>{"Track File Changed: C:\\grown.txt" + changed +
                                       "10000 bytes then, 40000 now; written as it is now)",
                                   "Track File Changed: C:\\shrunk.txt" + changed +
                                       "10000 bytes then, 100 now; written as it is now)",
                                   "Track File Error: C:\\deleted.txt" + changed +
                                       "it is gone or can no longer be read; left out)"}),
            std::set<std::string>(texts.begin(), texts.end()));
  const std::string img = shell_quoted(cd_ + "/medium.img");
  EXPECT_EQ(std::string(40000, 'G'), run("bsdtar -xOf " + img + " grown.txt").output);
  EXPECT_EQ(std::string(100, 'S'), run("bsdtar -xOf " + img + " shrunk.txt").output);
  EXPECT_EQ(std::string::npos, run("isoinfo -J -f -i " + img).output.find("deleted"));
  EXPECT_EQ(std::string::npos, run("bsdtar -tf " + img).output.find("deleted"));
}

// A session appended to a disc whose files have names too long for their records: every
// reader lists every file, bsdtar too, which takes a continuation area only before its file's
// data (the new session reads such files from the disc and writes them again after it).
TEST_F(DiscFront, AnAppendedSessionListsLongNamedEarlierFilesInEveryReader) {
  insert(dvd_, "dvdprw");
  open('F');
  const std::string long_name = std::string(150, 'n') + ".qbk";
  z_.ClearIsoImage();
  burn({long_name, "Set0001.qbk"});
  z_.ClearIsoImage();
  ASSERT_TRUE(z_.ImportIso());
  {
    message_log log;
    burn({"Set0002.qbk"});
    EXPECT_TRUE(log.texts().empty()) << log.texts().front();
  }
  // The copy of the earlier file's data went with the write.
  for (const auto& entry : std::filesystem::directory_iterator(QR_BURN_DIR))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(
                                     "Quorlith." + std::to_string(::getpid()) + ".isf"))
        << entry.path();
  const std::string img = shell_quoted(dvd_ + "/medium.img");
  const command_result tar = run("bsdtar -tf " + img);
  EXPECT_EQ(0, tar.status) << tar.output;
  const std::string found = run_stdout("xorriso -indev " + img + " -find / -type f").output;
  const std::string info = run("isoinfo -R -f -i " + img).output;
  for (const std::string& name :
       {long_name, std::string("Set0001.qbk"), std::string("Set0002.qbk")}) {
    EXPECT_NE(std::string::npos, tar.output.find(name + "\n")) << tar.output;
    EXPECT_NE(std::string::npos, found.find("'/" + name + "'")) << found;
    EXPECT_NE(std::string::npos, info.find("/" + name + "\n")) << info;
  }
  const std::string seven = run("7z l " + img).output;
  for (const std::string& name :
       {std::string(60, 'n'), std::string("Set0001.qbk"), std::string("Set0002.qbk")})
    EXPECT_NE(std::string::npos, seven.find(name)) << seven;
  EXPECT_TRUE(slurp(root_->path() + "/src/" + long_name) ==
              run("bsdtar -xOf " + img + " " + shell_quoted(long_name)).output);
}

// What an import cannot keep as it was is named with the job's messages: here the extended
// attributes ("AL" entries) of an xorriso session. The file itself stays.
TEST_F(DiscFront, WhatAnImportDoesNotKeepIsNamed) {
  insert(dvd_, "dvdprw");
  open('F');
  z_.ClearIsoImage();
  burn({"Set0001.qbk"});
  const std::string tree = root_->path() + "/src/xattr";
  std::filesystem::create_directories(tree);
  std::ofstream(tree + "/noted.txt") << "noted\n";
  ASSERT_EQ(0, ::setxattr((tree + "/noted.txt").c_str(), "user.note", "x", 1, 0));
  // The disc now holds xorriso's session in place of the first.
  ASSERT_EQ(0, run("xorriso -as mkisofs -quiet -R -J --xattr -o " +
                   shell_quoted(dvd_ + "/medium.img") + " " + shell_quoted(tree))
                   .status);
  z_.ClearIsoImage();
  {
    message_log log;
    ASSERT_TRUE(z_.ImportIso());
    EXPECT_EQ(std::vector<std::string>{"Items of the last session carry Rock Ridge entries "
                                       "\"AL\" that this import does not keep (1 item: "
                                       "\\noted.txt); the new session writes them without "
                                       "these entries."},
              log.texts());
  }
  burn({"Set0002.qbk"});
  const std::string img = shell_quoted(dvd_ + "/medium.img");
  EXPECT_EQ("noted\n", run("bsdtar -xOf " + img + " noted.txt").output);
  std::filesystem::remove_all(tree);
}

TEST_F(DiscFront, MediaQueriesPerMedium) {
  struct Case {
    char letter;
    const char* kind;
    int media_element;
    int64_t free_space;
    int64_t capacity;
    bool rewritable;
  } cases[] = {
      {'E', "cdr", 34, 40000ll * 2048, 40000ll * 2048, false},
      {'E', "cdrw", 33, 40000ll * 2048, 40000ll * 2048, true},
      {'F', "dvdr", 37, 4702989189ll, 4702989189ll, false},
      {'F', "dvdpr", 39, 4702989189ll, 4702989189ll, false},
      {'F', "dvdrw", 38, 4702989189ll, 4702989189ll, true},
      // No volume yet: the free blocks; the capacity adds the blocks READ CAPACITY reports
      // (up to the last addressable one) to them, as for any other medium.
      {'F', "dvdram", 36, 40000ll * 2048, 40000ll * 2048 + 39999ll * 2048, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    insert(c.letter == 'E' ? cd_ : dvd_, c.kind);
    open(c.letter);
    int info[48] = {};
    z_.GetDiscInfo(drive_of(c.letter), info);
    EXPECT_EQ(info[c.media_element], 1);
    EXPECT_EQ(info[25], 1);  // empty
    EXPECT_TRUE(z_.IsMediaLoaded());
    EXPECT_TRUE(z_.IsDiscEmpty());
    EXPECT_EQ(z_.IsDiscReWritable(), c.rewritable);
    EXPECT_EQ(z_.GetDiscFreeSpace(), c.free_space);
    EXPECT_EQ(z_.GetDiscCapacity(), c.capacity);
  }
}

// After one session: the room left by each medium's rule, the capacity, and a disc that no
// longer counts as empty.
TEST_F(DiscFront, MediaQueriesOnWrittenDiscs) {
  struct Case {
    char letter;
    const char* kind;
  } cases[] = {{'E', "cdr"},    {'E', "cdrw"},   {'F', "dvdr"},
               {'F', "dvdrw"},  {'F', "dvdprw"}, {'F', "dvdram"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string writer = c.letter == 'E' ? cd_ : dvd_;
    insert(writer, c.kind);
    open(c.letter);
    z_.ClearIsoImage();
    burn({"Set0001.qbk"});
    EXPECT_FALSE(z_.IsDiscEmpty());
    // The session's volume as the file system on the disc reports it.
    const std::string d = run("isoinfo -d -i " + shell_quoted(writer + "/medium.img")).output;
    const size_t at = d.find("Volume size is: ");
    ASSERT_NE(at, std::string::npos) << d;
    const int64_t volume = std::stoll(d.substr(at + 16)) * 2048;
    const int64_t free = z_.GetDiscFreeSpace(), capacity = z_.GetDiscCapacity();
    const std::string kind = c.kind;
    if (kind == "dvdr" || kind == "dvdrw") {
      EXPECT_EQ(free, 4702989189ll - volume);
      EXPECT_EQ(capacity, 4702989189ll);
    } else if (kind == "dvdprw") {
      // Used blocks of a DVD+RW are its formatted size; the volume is taken off them.
      EXPECT_EQ(capacity - free, volume);
      EXPECT_GT(free, 0);
    } else if (kind == "dvdram") {
      // Free: used blocks less the volume; capacity: free plus used blocks.
      EXPECT_EQ(capacity - free - free, volume);
      EXPECT_GT(free, 0);
    } else {
      // A CD keeps the free blocks of its last (invisible) track.
      EXPECT_GT(free, 0);
      EXPECT_LT(free, 40000ll * 2048 - volume);
      EXPECT_GT(capacity, free);
      EXPECT_LE(capacity, 40000ll * 2048);
    }
  }
}

TEST_F(DiscFront, EmptyTray) {
  insert(cd_, "");
  open('E');
  int info[48] = {};
  z_.GetDiscInfo(drive_of('E'), info);
  for (int element : {28, 32, 41, 42}) EXPECT_EQ(info[element], 1) << element;
  EXPECT_EQ(info[47], 0);
  EXPECT_FALSE(z_.IsMediaLoaded());
  EXPECT_FALSE(z_.WaitForDriveReady(2));
  // Nothing to write on: no room, an unread record reads as empty, nothing rewritable.
  EXPECT_EQ(z_.GetDiscFreeSpace(), 0);
  EXPECT_EQ(z_.GetDiscCapacity(), 0);
  EXPECT_TRUE(z_.IsDiscEmpty());
  EXPECT_FALSE(z_.IsDiscReWritable());
}

TEST_F(DiscFront, SpeedPerMedium) {
  struct Case {
    char letter;
    const char* kind;
    unsigned long kilobytes;  // 0: whatever the drive reports for the medium
    double unit;              // KB/s of "1x"
    int dvd;
  } cases[] = {{'E', "cdrw", 7056, 176, 0}, {'F', "dvdrw", 0, 1380, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    insert(c.letter == 'E' ? cd_ : dvd_, c.kind);
    open(c.letter);
    double speed = 0;
    unsigned long kilobytes = 0;
    int dvd = -1;
    ASSERT_EQ(z_.GetMaxWriteSpeed(&speed, &kilobytes, &dvd), 0);
    if (c.kilobytes) {
      EXPECT_EQ(kilobytes, c.kilobytes);
    }
    EXPECT_GT(kilobytes, 0u);
    EXPECT_NEAR(speed, kilobytes / c.unit, 1e-9);  // 7056 KB/s on a CD: 40.09x
    EXPECT_EQ(dvd, c.dvd);
    EXPECT_TRUE(z_.IsWriter(drive_of(c.letter)));
  }
  EXPECT_FALSE(z_.OpenDrive(99));
}

TEST_F(DiscFront, StatusRecordLayout) {
  EXPECT_EQ(sizeof(_QRCD_STATUS), 120u);
  EXPECT_EQ(offsetof(_QRCD_STATUS, writeStatus), 104u);
  EXPECT_EQ(offsetof(_QRCD_STATUS, cacheStatus), 108u);
  EXPECT_EQ(offsetof(_QRCD_STATUS, LastWriteStatus), 112u);
}

}  // namespace
}  // namespace qr::disc::testing
