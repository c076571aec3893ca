// The shared program folder's group and modes, with a group of the test's own: made and
// repaired by root, refused clearly without the group, and closed to a non-member.

#include "platform/service/shared_folder.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/registry/tests/temp_folder.h"

namespace qr::service {
namespace {

// A group that surely exists, to stand for the users' group: root's primary group.
std::string existing_group() {
  const group* g = ::getgrgid(0);
  return g ? g->gr_name : "root";
}

bool hex_name(std::string_view name, size_t length) {
  return name.size() == length &&
         name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// What a service keeps in its folders here, by name and place (the service's own list comes
// from the code that makes its files).
const service_files& kept_files() {
  static const service_files files{
      {"JobsTable.dbf", "JobsTable.cdx", "MEDIA.DBF", "MEDIA.CDX"},
      "Database",
      [](std::string_view name) { return hex_name(name, 8); },
      {"BKPFILES.DBF", "BKPFILES.CDX"},
      [](std::string_view name) {
        return name.ends_with(".txt") && hex_name(name.substr(0, name.size() - 4), 8);
      },
      {"logs.db", "status.xml"},
      [](std::string_view name) { return hex_name(name, 8); }};
  return files;
}

bool prepare_shared_folder(const std::filesystem::path& home, const std::string& group,
                           std::string& message) {
  return service::prepare_shared_folder(home, group, kept_files(), message);
}

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

struct made_entry {
  const char* name;
  mode_t mode;
};

// Root's folder, the service's folders the group reads, the members' folders (sticky: nobody
// removes another's file), the parent of each member's own folder (only root makes names in
// it), the lists root writes for every job, and root's own folders.
constexpr made_entry made_entries[] = {
    {"", 0750},         {"Data", 02750},           {"logs", 02750},
    {"Buffered", 02750}, {"scripts", 03770},       {"scripts/backup", 03770},
    {"scripts/restore", 03770}, {"data", 03770},   {"data/members", 0755},
    {"defafilt.txt", 0644},
    {"incllist.txt", 0644}, {"registry", 0755},    {"plugins", 0755},
    {"winbackup", 0755}, {"windows", 0755},        {"System", 0755},
    {"runs", 0700}};

TEST(SharedFolder, IsMadeWithItsGroupAndModesAndRepaired) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving folders to root needs root";
  qr::testing::temp_folder root;
  const std::filesystem::path home = std::filesystem::path(root.path()) / "quorkeeper";
  std::string message;
  ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
  for (const made_entry& e : made_entries) {
    struct stat st {};
    ASSERT_EQ(::lstat((home / e.name).c_str(), &st), 0) << e.name;
    EXPECT_EQ(st.st_mode & 07777, e.mode) << e.name;
    EXPECT_EQ(st.st_uid, 0u) << e.name;
  }
  EXPECT_EQ(qr::testing::read_file((home / "incllist.txt").string()), "\r\n");
  EXPECT_NE(qr::testing::read_file((home / "defafilt.txt").string()).find("*.qk7\r\n"),
            std::string::npos);
  // Modes changed since are put right again; a list root wrote keeps its lines.
  ::chmod((home / "Data").c_str(), 0777);
  ::chmod((home / "scripts/backup").c_str(), 02755);
  std::ofstream(home / "incllist.txt") << "*.doc\r\n";
  ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
  EXPECT_EQ(mode_of(home / "Data"), 02750u);
  EXPECT_EQ(mode_of(home / "scripts/backup"), 03770u);
  EXPECT_EQ(qr::testing::read_file((home / "incllist.txt").string()), "*.doc\r\n");
}

// What a member put in place of a shared folder or list, as an earlier desktop did: a folder
// of the member's becomes root's (its files stay the member's); a list of the member's, or a
// link or pipe in its place, is put aside and root's made anew.
TEST(SharedFolder, AMembersFoldersAndListsBecomeTheGroups) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving folders to root needs root";
  qr::testing::temp_folder root;
  const std::filesystem::path home = std::filesystem::path(root.path()) / "quorkeeper";
  std::filesystem::create_directories(home / "scripts/backup");
  std::ofstream(home / "scripts/backup/job.qkp") << "job";
  for (const char* made : {"scripts", "scripts/backup", "scripts/backup/job.qkp"})
    ASSERT_EQ(::chown((home / made).c_str(), 65534, 65534), 0);
  const std::string outside = root.make("outside");
  std::ofstream(home / "defafilt.txt") << "*\r\n";
  ASSERT_EQ(::chown((home / "defafilt.txt").c_str(), 65534, 65534), 0);
  std::filesystem::create_symlink(outside, home / "incllist.txt");
  std::string message;
  ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
  struct stat st {};
  ASSERT_EQ(::lstat((home / "scripts/backup").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 03770u);
  ASSERT_EQ(::lstat((home / "scripts/backup/job.qkp").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  for (const char* list : {"defafilt.txt", "incllist.txt"}) {
    ASSERT_EQ(::lstat((home / list).c_str(), &st), 0) << list;
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0) << list;
    EXPECT_TRUE(std::filesystem::is_symlink(home / (std::string(list) + ".old")) ||
                std::filesystem::is_regular_file(home / (std::string(list) + ".old")))
        << list;
  }
  EXPECT_EQ(qr::testing::read_file((home / "defafilt.txt.old").string()), "*\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

// data/ is every member's to write: a data/members a member made there first (with a folder
// in another's name in it) is set aside whole, and root's is made in its place, empty.
TEST(SharedFolder, AMembersFolderInPlaceOfTheMembersFoldersIsSetAside) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving folders to root needs root";
  qr::testing::temp_folder root;
  const std::filesystem::path home = std::filesystem::path(root.path()) / "quorkeeper";
  std::filesystem::create_directories(home / "data/members/alice");
  for (const char* made : {"data/members", "data/members/alice"})
    ASSERT_EQ(::chown((home / made).c_str(), 65534, 65534), 0);
  std::string message;
  ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
  struct stat st {};
  ASSERT_EQ(::lstat((home / "data/members").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_TRUE(std::filesystem::is_empty(home / "data/members"));
  ASSERT_EQ(::lstat((home / "data/members.set-aside/alice").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

// What a member planted as data/members is set aside as hers: root never takes it, since she
// may have given it another name (root's chown would hand her a file of root's there) or made
// it a set-group-ID folder (what she makes in it would be root's group's).
TEST(SharedFolder, WhatAMemberPlantedAsTheMembersFoldersStaysHersWhenSetAside) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving folders to root needs root";
  struct planted {
    const char* kind;
    bool folder;
  };
  for (const planted& plant :
       {planted{"a file with a second name", false}, planted{"a set-group-ID folder", true}}) {
    SCOPED_TRACE(plant.kind);
    qr::testing::temp_folder root;
    const std::filesystem::path home = std::filesystem::path(root.path()) / "quorkeeper";
    std::filesystem::create_directories(home / "data");
    const std::filesystem::path members = home / "data/members";
    const std::filesystem::path other = home / "data/other";
    if (plant.folder) {
      ASSERT_EQ(::mkdir(members.c_str(), 0777), 0);
      ASSERT_EQ(::chmod(members.c_str(), 02777), 0);
    } else {
      std::ofstream(members) << "hers";
      ASSERT_EQ(::link(members.c_str(), other.c_str()), 0);
    }
    ASSERT_EQ(::chown(members.c_str(), 65534, 65534), 0);
    std::string message;
    ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
    struct stat st {};
    ASSERT_EQ(::lstat((home / "data/members.set-aside").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    if (!plant.folder) {
      ASSERT_EQ(::lstat(other.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 65534u);
    }
    ASSERT_EQ(::lstat(members.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
  }
}

// A member who took every numbered set-aside name first does not keep root's data/members
// from being made: hers goes aside under a name she could not guess.
TEST(SharedFolder, SetAsideNamesAMemberTookFirstKeepNoFolderOfRootsAway) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving folders to root needs root";
  qr::testing::temp_folder root;
  const std::filesystem::path home = std::filesystem::path(root.path()) / "quorkeeper";
  const std::filesystem::path data = home / "data";
  std::filesystem::create_directories(data / "members");
  ASSERT_EQ(::chown((data / "members").c_str(), 65534, 65534), 0);
  std::ofstream(data / "members.set-aside").flush();
  for (int n = 1; n < 1000; ++n)
    std::ofstream(data / ("members.set-aside." + std::to_string(n))).flush();
  std::string message;
  ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
  struct stat st {};
  ASSERT_EQ(::lstat((data / "members").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  std::string hers;
  for (const auto& entry : std::filesystem::directory_iterator(data))
    if (::lstat(entry.path().c_str(), &st) == 0 && st.st_uid == 65534) hers = entry.path().filename();
  EXPECT_EQ(hers.size(), std::string("members.set-aside.").size() + 16) << hers;
  EXPECT_EQ(hers.rfind("members.set-aside.", 0), 0u) << hers;
}

// An installation from before, where members wrote the catalogue and the logs: at the start
// their tables, job folders and logs become the service's with what they hold, read by their
// makers; what stands at a name of the service's (its tables' temporary names too) and can be
// no such file is set aside and named.
TEST(SharedFolder, WhatMembersMadeInTheServicesFoldersIsTakenOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of another user are made as root";
  qr::testing::temp_folder root;
  const std::filesystem::path home = std::filesystem::path(root.path()) / "quorkeeper";
  std::string message;
  ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
  const auto members = [](const std::filesystem::path& p, mode_t mode) {
    ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0) << p;
    if (!std::filesystem::is_symlink(p)) {
      ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
    }
  };
  std::ofstream(home / "Data/JobsTable.dbf") << "rows";
  members(home / "Data/JobsTable.dbf", 0660);
  // At the names the service makes its files under before it renames them over their own,
  // the takeover's copy of that table and a table's temporary file.
  for (const char* temporary : {"Data/JobsTable.dbf.taking-over", "Data/MEDIA.CDX.new-1-0"}) {
    std::ofstream(home / temporary) << "a member's own";
    members(home / temporary, 0600);
  }
  std::filesystem::create_directory(home / "Data/5f3a0001");
  std::ofstream(home / "Data/5f3a0001/BKPFILES.DBF") << "index";
  members(home / "Data/5f3a0001/BKPFILES.DBF", 0660);
  members(home / "Data/5f3a0001", 02770);
  std::ofstream(home / "logs/5f3a0001.txt") << "log";
  members(home / "logs/5f3a0001.txt", 0644);
  ASSERT_EQ(::mkfifo((home / "Data/MEDIA.DBF").c_str(), 0666), 0);
  members(home / "Data/MEDIA.DBF", 0666);
  const std::string outside = root.make("outside");
  std::ofstream(outside + "/held") << "held";
  std::filesystem::create_hard_link(outside + "/held", home / "logs/logs.db");
  std::filesystem::create_symlink(outside + "/held", home / "logs/status.xml");
  members(home / "logs/status.xml", 0);
  // The legacy plug-in's directory copies, in the program folder itself.
  std::filesystem::create_directory(home / "index");
  std::ofstream(home / "index/copy") << "member's";
  members(home / "index", 0777);

  ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
  struct stat st {};
  ASSERT_EQ(::lstat((home / "Data/JobsTable.dbf").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(qr::testing::read_file((home / "Data/JobsTable.dbf").string()), "rows");
  for (const char* own : {"Data/5f3a0001", "Data/5f3a0001/BKPFILES.DBF", "logs/5f3a0001.txt"}) {
    ASSERT_EQ(::lstat((home / own).c_str(), &st), 0) << own;
    EXPECT_EQ(st.st_uid, 0u) << own;
    // Its maker reads it through the ACL (the mode's group bits are the ACL's mask); the
    // group itself and others nothing.
    EXPECT_EQ(st.st_mode & 07, 0u) << own;
    EXPECT_NE(st.st_mode & 040, 0u) << own;
  }
  for (const char* aside : {"Data/MEDIA.DBF", "logs/logs.db", "logs/status.xml", "index",
                            "Data/JobsTable.dbf.taking-over", "Data/MEDIA.CDX.new-1-0"}) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(home / aside))) << aside;
    EXPECT_TRUE(std::filesystem::exists(
        std::filesystem::symlink_status(home / (std::string(aside) + ".set-aside"))))
        << aside;
  }
  EXPECT_EQ(qr::testing::read_file((home / "Data/JobsTable.dbf.taking-over.set-aside").string()),
            "a member's own");
  EXPECT_EQ(qr::testing::read_file(outside + "/held"), "held");
  // Taken over once, it is as the service keeps it: a second start changes nothing.
  ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
  EXPECT_TRUE(std::filesystem::exists(home / "Data/MEDIA.DBF.set-aside"));
  EXPECT_FALSE(std::filesystem::exists(home / "Data/MEDIA.DBF.set-aside.set-aside"));
}

// What stands in the service's folders at names the service never makes stays as it was: a
// member's notes there (whatever their extension, inside a job's folder, or in a folder of
// hers) and root's own private file are neither opened to the group nor set aside, and a
// second start changes nothing either.
TEST(SharedFolder, FilesAtNamesTheServiceNeverMakesStayTheirMakersAndAsPrivateAsTheyWere) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of another user are made as root";
  qr::testing::temp_folder root;
  const std::filesystem::path home = std::filesystem::path(root.path()) / "quorkeeper";
  std::string message;
  ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
  // A table of the member's beside them, which the takeover copies.
  std::ofstream(home / "Data/JobsTable.dbf") << "rows";
  ASSERT_EQ(::chown((home / "Data/JobsTable.dbf").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod((home / "Data/JobsTable.dbf").c_str(), 0660), 0);
  std::filesystem::create_directories(home / "Data/5f3a0002");
  std::filesystem::create_directories(home / "Data/alice");
  ASSERT_EQ(::chown((home / "Data/5f3a0002").c_str(), 65534, 65534), 0);
  struct own_file {
    const char* path;
    uid_t owner;
  };
  const own_file files[] = {{"Data/alice-notes.txt", 65534},
                            {"Data/notes.dbf", 65534},
                            {"Data/5f3a0002/notes.txt", 65534},
                            {"Data/alice/notes.fpt", 65534},
                            {"Data/root-notes.txt", 0},
                            {"logs/alice.txt", 65534},
                            {"logs/notes.xml", 65534},
                            {"Buffered/notes.txt", 65534}};
  for (const own_file& f : files) {
    std::ofstream(home / f.path) << f.path;
    ASSERT_EQ(::chown((home / f.path).c_str(), f.owner, f.owner), 0) << f.path;
    ASSERT_EQ(::chmod((home / f.path).c_str(), 0600), 0) << f.path;
  }
  ASSERT_EQ(::chown((home / "Data/alice").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod((home / "Data/alice").c_str(), 0700), 0);
  for (int start = 0; start < 2; ++start) {
    ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
    for (const own_file& f : files) {
      SCOPED_TRACE(std::string(f.path) + ", start " + std::to_string(start + 1));
      struct stat st {};
      ASSERT_EQ(::lstat((home / f.path).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, f.owner);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(qr::testing::read_file((home / f.path).string()), f.path);
      EXPECT_FALSE(std::filesystem::exists(home / (std::string(f.path) + ".set-aside")));
    }
    struct stat st {};
    ASSERT_EQ(::lstat((home / "Data/alice").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  // The service's own names beside them were taken all the same.
  struct stat st {};
  ASSERT_EQ(::lstat((home / "Data/JobsTable.dbf").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(qr::testing::read_file((home / "Data/JobsTable.dbf").string()), "rows");
  ASSERT_EQ(::lstat((home / "Data/5f3a0002").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

TEST(SharedFolder, AMissingGroupIsRefusedByName) {
  qr::testing::temp_folder root;
  const std::filesystem::path home = std::filesystem::path(root.path()) / "quorkeeper";
  std::string message;
  EXPECT_FALSE(prepare_shared_folder(home, "qr-no-such-group", message));
  EXPECT_NE(message.find("\"qr-no-such-group\""), std::string::npos) << message;
}

// A link where a folder belongs is never followed: the folder it points to keeps its mode and
// content, and the message names the place. Root's staging folder is one of them: a member's
// link there once had root's system-state backup empty or fill the folder it pointed to.
TEST(SharedFolder, ALinkInPlaceOfAFolderIsRefusedByName) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving folders to root needs root";
  for (const char* place : {"Data", "scripts", "scripts/backup", "System", "registry"}) {
    SCOPED_TRACE(place);
    qr::testing::temp_folder root;
    const std::filesystem::path home = std::filesystem::path(root.path()) / "quorkeeper";
    std::filesystem::create_directories((home / place).parent_path());
    const std::string outside = root.make("outside");
    ::chmod(outside.c_str(), 0700);
    std::ofstream(outside + "/precious") << "kept";
    std::filesystem::create_directory_symlink(outside, home / place);
    std::string message;
    EXPECT_FALSE(prepare_shared_folder(home, existing_group(), message));
    EXPECT_NE(message.find((home / place).string()), std::string::npos) << message;
    EXPECT_EQ(mode_of(outside), 0700u);
    EXPECT_EQ(qr::testing::read_file(outside + "/precious"), "kept");
  }
}

// A root folder a member made (System too) keeps the service from using it.
TEST(SharedFolder, ARootFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving folders to root needs root";
  qr::testing::temp_folder root;
  const std::filesystem::path home = std::filesystem::path(root.path()) / "quorkeeper";
  std::filesystem::create_directories(home / "System");
  ASSERT_EQ(::chown((home / "System").c_str(), 65534, 65534), 0);
  std::string message;
  EXPECT_FALSE(prepare_shared_folder(home, existing_group(), message));
  EXPECT_NE(message.find((home / "System").string() + " belongs to user 65534"), std::string::npos)
      << message;
}

TEST(SharedFolder, ANonMemberIsToldWhichGroupItNeeds) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const pid_t child = ::fork();
  if (child == 0) {
    // uid 65534 in no group but its own.
    const gid_t none[] = {65534};
    if (::setgroups(1, none) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string problem = shared_folder_access_problem("/x", existing_group());
    ::_exit(problem.find("\"" + existing_group() + "\"") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Root reaches it.
  EXPECT_EQ(shared_folder_access_problem("/x", existing_group()), "");
}

}  // namespace
}  // namespace qr::service
