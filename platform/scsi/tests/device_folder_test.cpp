// What an emulated device's folder may hold and be before the service drives the device: a
// link, a named pipe or a foreign file at any name of the folder steers nothing the service
// writes, and a folder that others may write, that is reached through a link or that belongs
// to another user is not used at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/scsi/tests/emulated_fixture.h"

namespace qr::scsi::test {
namespace {

using DeviceFolder = EmulatedBus;

const std::vector<uint8_t> tur = {op_test_unit_ready, 0, 0, 0, 0, 0};
const std::vector<uint8_t> rewind_tape = {0x01, 0, 0, 0, 0, 0};
const std::vector<uint8_t> write_filemark = {0x10, 0, 0, 0, 1, 0};

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A link at each name the device reads or writes, to a file of the test's that stands for one
// of root's: the commands run (or are refused), and the file keeps its mode and bytes.
TEST_F(DeviceFolder, ALinkAtAnyNameOfTheFolderIsNeverFollowed) {
  for (const char* name : {"lock", "state.txt.new", "state.txt", "device.ini", "medium.tap"}) {
    SCOPED_TRACE(name);
    const std::string victim = root_.path() + "/victim-" + name;
    std::ofstream(victim) << "root's own\n";
    ::chmod(victim.c_str(), 0600);
    const std::string drive = device(std::string("tape-") + name, {"type=tape"});
    if (std::string(name) != "medium.tap") std::ofstream(drive + "/medium.tap");
    ::unlink((drive + "/" + name).c_str());
    ASSERT_EQ(::symlink(victim.c_str(), (drive + "/" + name).c_str()), 0);
    configure({drive});
    bus_.start();
    for (const auto& cdb : {tur, rewind_tape, write_filemark}) send(0, cdb);
    EXPECT_EQ(text_of(victim), "root's own\n");
    EXPECT_EQ(mode_of(victim) & 07777, 0600u);
  }
}

// A named pipe at any name holds no command: each is answered (or refused) at once.
TEST_F(DeviceFolder, ANamedPipeAtAnyNameHoldsNoCommand) {
  for (const char* name : {"lock", "state.txt", "device.ini", "medium.tap"}) {
    SCOPED_TRACE(name);
    const std::string drive = device(std::string("pipe-") + name, {"type=tape"});
    ::unlink((drive + "/" + name).c_str());
    ASSERT_EQ(::mkfifo((drive + "/" + name).c_str(), 0666), 0);
    configure({drive});
    bus_.start();
    for (const auto& cdb : {tur, rewind_tape}) send(0, cdb);
    EXPECT_TRUE(S_ISFIFO(mode_of(drive + "/" + name)));
  }
}

// The service writes the device's files with modes of its own, whatever its umask: the lock
// no one else can open (so no one else can hold it), the state readable, writable by root.
TEST_F(DeviceFolder, TheLockIsTheOwnersAloneAndTheStateItsOwnWhateverTheUmask) {
  const std::string drive = device("tape", {"type=tape"});
  std::ofstream(drive + "/medium.tap");
  start({drive});
  const mode_t kept = ::umask(0);
  const bool sent = good(send(0, write_filemark));
  ::umask(kept);
  EXPECT_TRUE(sent);
  EXPECT_EQ(mode_of(drive + "/lock") & 07777, 0600u);
  EXPECT_EQ(mode_of(drive + "/state.txt") & 07777, 0644u);
  struct stat st {};
  EXPECT_NE(::lstat((drive + "/state.txt.new").c_str(), &st), 0) << "the fresh file stayed";
}

// A tape, a disc's blocks and a changer's tapes hold the sets of every user whose job wrote to
// the device: each file is the folder owner's alone (0600), made so whatever the umask, and put
// right when the device finds it open to others, in a folder anyone may enter.
TEST_F(DeviceFolder, EveryMediumIsItsOwnersAloneWhateverTheFolderAndTheUmask) {
  const std::string tape = device("tape", {"type=tape"});
  std::ofstream(tape + "/medium.tap");
  const std::string writer = device("writer", {"type=mmc", "writes=cdr"});
  std::ofstream(writer + "/medium.txt") << "kind=cdr\ncapacity=1000\n";
  const std::string slots = device("changer", {"type=changer", "slots=2", "drive0=" + tape});
  std::ofstream(slots + "/slot1.tap");
  for (const std::string& file : {tape + "/medium.tap", slots + "/slot1.tap"})
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  start({tape, writer, slots});

  std::vector<uint8_t> block(2048, 'x');
  const std::vector<uint8_t> write_block = {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  const std::vector<uint8_t> read_block = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  std::vector<uint8_t> elements(1024);
  std::vector<uint8_t> element_status(12, 0);
  element_status[0] = op_read_element_status;
  put_be(&element_status[7], 3, elements.size());
  struct medium_case {
    const char* what;
    int target;
    std::vector<uint8_t> cdb;
    direction dir;
    std::vector<uint8_t>* data;
    std::string file;
    mode_t before;  // the file's mode before the command; 0: none yet
  };
  const medium_case cases[] = {
      {"a tape found open to all", 0, write_filemark, direction::none, nullptr,
       tape + "/medium.tap", 0644},
      {"a disc's blocks made under umask 0", 1, write_block, direction::out, &block,
       writer + "/medium.img", 0},
      {"a disc's blocks found open to all", 1, read_block, direction::in, &block,
       writer + "/medium.img", 0644},
      {"a changer's tape in its slot", 2, element_status, direction::in, &elements,
       slots + "/slot1.tap", 0644},
  };
  for (const medium_case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) {
      ASSERT_EQ(::chmod(c.file.c_str(), c.before), 0);
    }
    const mode_t kept = ::umask(0);
    const outcome o = send(c.target, c.cdb, c.dir, c.data);
    ::umask(kept);
    EXPECT_TRUE(good(o)) << sense_text(o);
    EXPECT_EQ(mode_of(c.file) & 07777, 0600u);
  }
}

// A folder others may write, one reached through a link and one of another user are not used:
// the device answers nothing, and the service says which folder it left and why.
TEST_F(DeviceFolder, AFolderOthersMayWriteOrReachThroughALinkOrOfAnotherUserIsRefused) {
  const std::string good_drive = device("good", {"type=tape"});
  std::ofstream(good_drive + "/medium.tap");
  struct refused_case {
    const char* name;
    std::string folder;
    const char* told;
  };
  std::vector<refused_case> cases;
  for (const mode_t mode : {0777, 0775, 0757}) {
    const std::string open_folder = device("open-" + std::to_string(mode), {"type=tape"});
    ::chmod(open_folder.c_str(), mode);
    cases.push_back({"writable by others", open_folder, "may be written by others"});
  }
  const std::string linked = root_.path() + "/linked";
  ASSERT_EQ(::symlink(good_drive.c_str(), linked.c_str()), 0);
  cases.push_back({"a link", linked, "symbolic link"});
  if (::geteuid() == 0) {
    const std::string foreign = device("foreign", {"type=tape"});
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    cases.push_back({"another user's", foreign, "belongs to user 65534"});
  }
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.name);
    configure({c.folder});
    ::testing::internal::CaptureStderr();
    bus_.start();
    const outcome o = send(0, tur);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.request, request_no_device);
    EXPECT_NE(told.find(c.folder), std::string::npos) << told;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    struct stat st {};
    EXPECT_NE(::lstat((c.folder + "/state.txt").c_str(), &st), 0) << "the state was written";
  }
}

}  // namespace
}  // namespace qr::scsi::test
