// What the drive layer reads and writes of its own accord while the root service lists its
// devices (GetDevices): its parameter file, "dbg.txt", its SCSI trace and the drive tables. A
// member may make names in the program folder, but none of what a member puts there steers
// root: root reads only root's files, appends only to its own, and writes its trace only where
// root alone makes names. And a member's tape-table editor keeps the member's tables, never the
// machine's.

#include <sys/wait.h>

#include <cstdio>

#include "devices/device_list.h"
#include "foundation/app_context.h"
#include "service/tests/installed_layout_fixture.h"
#include "tapeconf/table_editor.h"

namespace qr::host {
namespace {

class InstalledDriveLayer : public InstalledLayout {
 protected:
  void SetUp() override {
    InstalledLayout::SetUp();
    if (IsSkipped()) return;
    // A folder only root may enter, for what no member may read or make.
    private_ = work_ + "/root-only";
    fsys::create_directories(private_);
    ::chmod(private_.c_str(), 0700);
    secret_ = private_ + "/secret.txt";
    std::ofstream(secret_) << "root's own\n";
    drive_ = add_tape_drive();
  }
  void TearDown() override {
    for (const std::string& name : planted_) ::unlink((home_ + "/" + name).c_str());
    InstalledLayout::TearDown();
  }

  // qrmember1 makes `name` in the program folder with the shell command `make` (run there).
  // Where members may no longer make names there, root makes it and gives it to the member:
  // a file a member left from before, as the service may find it.
  void plant(const std::string& name, const std::string& make) {
    planted_.push_back(name);
    ::unlink((home_ + "/" + name).c_str());
    if (as("qrmember1", "cd " + home_ + " && " + make).status == 0) return;
    const command_result r = run("cd " + home_ + " && " + make + " && chown -h " +
                                 std::to_string(uid("qrmember1")) + ":" +
                                 std::to_string(users_gid()) + " " + name);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  // A member's text file at `name`.
  void plant_text(const std::string& name, const std::string& text) {
    const std::string source = work_ + "/planted-" + std::to_string(planted_.size());
    std::ofstream(source) << text;
    ::chmod(source.c_str(), 0644);
    plant(name, "cat " + source + " > " + name + " && chmod 644 " + name);
  }
  // The tape drive of a GetDevices record, or none.
  static const char* tape_entry(const std::string& record) {
    static _QR_DEVICES devices;
    if (record.size() != sizeof devices) return nullptr;
    std::memcpy(&devices, record.data(), sizeof devices);
    for (int i = 0; i < devices.numdevices && i < engine::device_command_entry; ++i)
      if (devices.devtype[i] == dev::devtype_tape) return devices.filesys[i];
    return nullptr;
  }
  std::string service_log() { return qr::testing::read_file(state_ + "/qrhost.log"); }

  std::string private_, secret_;
  std::vector<std::string> drive_, planted_;
};

// A member's "dbg.txt" (a link to a file only root may read, or the member's own file) gets
// none of root's notes, and a member's parameter file names no trace root would make: root
// takes neither, and says which parameter file it left unread.
TEST_F(InstalledDriveLayer, AMembersParameterFileAndNotesFileSteerNothingRootDoes) {
  const std::string made = private_ + "/made-by-root.txt";
  plant("dbg.txt", "ln -s " + secret_ + " dbg.txt");
  plant_text("param.ini", "[Regparm]\nscsitrace=" + made + "\n");
  const std::string first = devices_rebuilt("qrmember1");
  ASSERT_EQ(first.size(), sizeof(_QR_DEVICES)) << "GetDevices did not answer";
  EXPECT_NE(tape_entry(first), nullptr) << "the drive is listed";
  EXPECT_EQ(qr::testing::read_file(secret_), "root's own\n") << "root appended through the link";
  struct stat st {};
  EXPECT_NE(::lstat(made.c_str(), &st), 0) << "root made the trace a member's file named";
  EXPECT_NE(service_log().find("The parameter file was not read: "), std::string::npos)
      << service_log();

  plant_text("dbg.txt", "the member's own\n");
  ASSERT_EQ(devices_rebuilt("qrmember1").size(), sizeof(_QR_DEVICES));
  EXPECT_EQ(qr::testing::read_file(home_ + "/dbg.txt"), "the member's own\n")
      << "root wrote into a member's file";
  EXPECT_NE(::lstat(made.c_str(), &st), 0);
}

// A pipe as the parameter file holds no device list: it is refused at once.
TEST_F(InstalledDriveLayer, APipeAsTheParameterFileHoldsNoDeviceList) {
  plant("param.ini", "mkfifo -m 644 param.ini");
  // Each call is bounded by its reply time: a list held by the pipe gives no answer, and every
  // later call waits behind it.
  EXPECT_NE(tape_entry(devices_rebuilt("qrmember1")), nullptr) << "GetDevices did not answer";
  EXPECT_EQ(devices_rebuilt("qradmin").size(), sizeof(_QR_DEVICES)) << "a later call waits";
}

// The drive tables decide which drives the service offers and how it drives them: the service
// writes its own table as root's, which only root may change, and takes no table a member
// made, nor writes over it.
TEST_F(InstalledDriveLayer, TheServiceTakesAndWritesOnlyRootsOwnDriveTables) {
  const std::string table = home_ + "/drives.xml";
  ::unlink(table.c_str());
  const char* found = tape_entry(devices_rebuilt("root"));
  ASSERT_NE(found, nullptr);
  const std::string name = found;
  struct stat st {};
  ASSERT_EQ(::lstat(table.c_str(), &st), 0) << "the service kept no table of the drive found";
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 022, 0u) << "the service's table may be written by others: "
                                  << std::oct << (st.st_mode & 07777);

  // A member's table in its place names the drive as the member likes.
  std::string text = qr::testing::read_file(table);
  const std::string planted = "Local/PLANTED[00.07.00]";
  const size_t at = text.find("<name>" + name + "</name>");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at + 6, name.size(), planted);
  ::unlink(table.c_str());
  plant_text("drives.xml", text);
  const char* listed = tape_entry(devices_rebuilt("qrmember2"));
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(std::string(listed), name) << "the service took the member's table";
  EXPECT_NE(service_log().find("drives.xml belongs to user " + std::to_string(uid("qrmember1"))),
            std::string::npos)
      << service_log();
  ASSERT_EQ(::lstat(table.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid("qrmember1")) << "the service wrote over the member's table";
  EXPECT_EQ(qr::testing::read_file(table), text);
}

// The tape-table editor run by a member scans the buses and edits the member's own tables, in
// the member's state folder: neither the scan's list nor the edited table lands in the program
// folder, whose tables are root's.
TEST_F(InstalledDriveLayer, AMembersTapeTableEditorKeepsTheMembersOwnTables) {
  ::unlink((home_ + "/drives.xml").c_str());
  ::unlink((home_ + "/hardware.xml").c_str());
  const std::string state = work_ + "/member-state";
  fsys::create_directories(state);
  ASSERT_EQ(::chown(state.c_str(), uid("qrmember1"), users_gid()), 0);
  const std::string home = home_;
  const std::vector<std::string> drive = drive_;
  const std::string told = answer_in_layout(env_["QR_INSTALLED_NAMESPACE"], uid("qrmember1"),
                                            users_gid(), [&] {
    ::setenv("QR_HOME", home.c_str(), 1);
    ::setenv("QR_DRIVES", "C=/", 1);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::setenv("QR_OBJECT_NAMESPACE", ("tapeconf-" + std::to_string(::getpid())).c_str(), 1);
    for (const std::string& line : drive) {
      const size_t is = line.find('=');
      ::setenv(line.substr(0, is).c_str(), line.substr(is + 1).c_str(), 1);
    }
    app_context context(unistr("tapeconf"));
    table_editor editor;
    editor.start(read_command_line(""));
    return std::to_string(editor.save()) + editor.table().file_name();
  });
  ASSERT_FALSE(told.empty()) << "the member's editor gave no answer";
  EXPECT_EQ(told[0], '0') << "the member's table was not saved: " << told.substr(1);
  struct stat st {};
  for (const char* name : {"drives.xml", "hardware.xml", "drives.btb"})
    EXPECT_NE(::lstat((home_ + "/" + name).c_str(), &st), 0)
        << name << " of the member's in the program folder";
  const std::string own = state + "/quorkeeper/drives.xml";
  ASSERT_EQ(::lstat(own.c_str(), &st), 0) << "edited: " << told.substr(1);
  EXPECT_EQ(st.st_uid, uid("qrmember1"));
}

}  // namespace
}  // namespace qr::host
