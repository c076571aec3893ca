// The start-up steps on the home folder: a restored program database, the clean-up after a
// disaster recovery, and removing a tree without following its links.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/reg_key.h"
#include "platform/registry/saved_keys.h"
#include "platform/registry/tests/temp_folder.h"
#include "service/engine_startup.h"
#include "service/folder_tree.h"

namespace qr::host {
namespace {

namespace fsys = std::filesystem;

void write(const fsys::path& p, const std::string& text) {
  fsys::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

std::string read(const fsys::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StartupFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QR_DRIVES", ("C=" + drive_.path()).c_str(), 1);
    ::setenv("QR_REGISTRY_ROOT", registry_.path().c_str(), 1);
    ::setenv("QR_HOME", home().c_str(), 1);
    fsys::create_directories(home());
  }
  std::string home() const { return drive_.path() + "/home"; }

  qr::testing::temp_folder drive_, registry_, outside_;
};

TEST_F(StartupFolders, ARestoredDatabaseMovesOnlyTheKnownTableFilesIntoData) {
  const fsys::path db = fsys::path(home()) / "Database";
  write(fsys::path(home()) / "CtlFile", "");
  write(db / "JobsTable.dbf", "jobs");
  write(db / "SCHEDULE.CDX", "index");
  write(db / "notes.txt", "stays");
  write(fsys::path(outside_.path()) / "secret", "secret");
  fsys::create_symlink(fsys::path(outside_.path()) / "secret", db / "MEDIA.DBF");
  restore_pending_database(home());
  EXPECT_EQ(read(fsys::path(home()) / "Data" / "JobsTable.dbf"), "jobs");
  EXPECT_EQ(read(fsys::path(home()) / "Data" / "SCHEDULE.CDX"), "index");
  EXPECT_FALSE(fsys::exists(fsys::path(home()) / "CtlFile"));
  // Neither an unknown name nor a link moves; the folder stays for them.
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(fsys::path(home()) / "Data" / "MEDIA.DBF")));
  EXPECT_TRUE(fsys::is_symlink(db / "MEDIA.DBF"));
  EXPECT_EQ(read(db / "notes.txt"), "stays");
  EXPECT_EQ(read(fsys::path(outside_.path()) / "secret"), "secret");
}

TEST_F(StartupFolders, AnEmptiedDatabaseFolderGoesAndNothingMovesWithoutTheMarker) {
  const fsys::path db = fsys::path(home()) / "Database";
  write(db / "JobsTable.dbf", "jobs");
  restore_pending_database(home());
  EXPECT_TRUE(fsys::exists(db / "JobsTable.dbf"));
  write(fsys::path(home()) / "CtlFile", "");
  restore_pending_database(home());
  EXPECT_FALSE(fsys::exists(db));
  EXPECT_EQ(read(fsys::path(home()) / "Data" / "JobsTable.dbf"), "jobs");
}

// A member may make names in the program folder: a link in Data's place gets no table, and a
// table of two names (one of them elsewhere) does not move.
TEST_F(StartupFolders, NoTableMovesThroughALinkOrWithASecondName) {
  const fsys::path db = fsys::path(home()) / "Database";
  write(fsys::path(home()) / "CtlFile", "");
  write(db / "JobsTable.dbf", "jobs");
  write(fsys::path(outside_.path()) / "held" / "media", "media");
  fsys::create_hard_link(fsys::path(outside_.path()) / "held" / "media", db / "MEDIA.DBF");
  fsys::create_directory_symlink(outside_.path(), fsys::path(home()) / "Data");
  restore_pending_database(home());
  EXPECT_FALSE(fsys::exists(fsys::path(outside_.path()) / "JobsTable.dbf"));
  EXPECT_EQ(read(db / "JobsTable.dbf"), "jobs");

  fsys::remove(fsys::path(home()) / "Data");
  write(fsys::path(home()) / "CtlFile", "");
  restore_pending_database(home());
  EXPECT_EQ(read(fsys::path(home()) / "Data" / "JobsTable.dbf"), "jobs");
  EXPECT_FALSE(fsys::exists(fsys::path(home()) / "Data" / "MEDIA.DBF"));
  EXPECT_EQ(read(db / "MEDIA.DBF"), "media");
}

// A restored database replaces everyone's catalogue: only root's own restore puts one in
// place. A marker, a folder or a table of another user's (left from before the program folder
// was root's alone) moves nothing.
TEST_F(StartupFolders, OnlyRootsRestoredDatabaseIsPutInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of another user are made as root";
  const fsys::path db = fsys::path(home()) / "Database";
  const fsys::path marker = fsys::path(home()) / "CtlFile";
  const fsys::path data_table = fsys::path(home()) / "Data" / "SCHEDULE.DBF";
  write(data_table, "root's schedule");
  const struct {
    const char* what;
    fsys::path theirs;
  } cases[] = {{"the marker", marker}, {"the folder", db}, {"the table", db / "SCHEDULE.DBF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(marker, "");
    write(db / "SCHEDULE.DBF", "a member's schedule");
    ASSERT_EQ(::chown(c.theirs.c_str(), 65534, 65534), 0);
    restore_pending_database(home());
    EXPECT_EQ(read(data_table), "root's schedule");
    fsys::remove_all(db);
    fsys::remove(marker);
  }
}

TEST_F(StartupFolders, AFinishedRecoveryRemovesTheWorkTreeButNotWhatItsLinksReach) {
  const fsys::path work = fsys::path(drive_.path()) / "DRWINNT.TMP";
  write(work / "sub" / "deeper" / "locked", "x");
  ::chmod((work / "sub" / "deeper" / "locked").c_str(), 0444);
  ::chmod((work / "sub" / "deeper").c_str(), 0555);
  write(fsys::path(outside_.path()) / "kept", "kept");
  fsys::create_directory_symlink(outside_.path(), work / "sub" / "out");
  // Without the marker nothing happens.
  finish_recovery(home());
  EXPECT_TRUE(fsys::exists(work));
  write(fsys::path(home()) / "DrDone", "");
  finish_recovery(home());
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(work)));
  EXPECT_EQ(read(fsys::path(outside_.path()) / "kept"), "kept");
  EXPECT_TRUE(fsys::exists(fsys::path(home()) / "DrDone"));
}

TEST_F(StartupFolders, RemovingATreeReachedThroughALinkLeavesItAlone) {
  write(fsys::path(outside_.path()) / "kept", "kept");
  const fsys::path link = fsys::path(home()) / "link";
  fsys::create_directory_symlink(outside_.path(), link);
  EXPECT_FALSE(remove_folder_tree(link.string()));
  EXPECT_EQ(read(fsys::path(outside_.path()) / "kept"), "kept");
  // Nor is a tree reached through a link at an earlier step.
  write(fsys::path(outside_.path()) / "tree" / "kept", "kept");
  EXPECT_FALSE(remove_folder_tree((link / "tree").string()));
  EXPECT_EQ(read(fsys::path(outside_.path()) / "tree" / "kept"), "kept");
  EXPECT_FALSE(remove_folder_tree(home() + "/missing"));
}

TEST_F(StartupFolders, AReplacedRegistryKeyTakesItsPostedContentAtStart) {
  reg::key software;
  ASSERT_EQ(reg::key::create(reg::hive::local_machine, u"SOFTWARE", software), reg::ok);
  ASSERT_EQ(software.set_value(u"Generation", reg::value::dword(1)), reg::ok);
  const std::string saved = outside_.path() + "/QOR00001";
  ASSERT_EQ(reg::save_key(software, saved), reg::ok);
  ASSERT_EQ(software.set_value(u"Generation", reg::value::dword(2)), reg::ok);
  // The replaced content is kept in the program folder, as a system-state restore keeps it
  // beside its staged files (a replacement may keep it nowhere else).
  const std::string kept = home() + "/BAK00001";
  ASSERT_EQ(reg::replace_key(reg::hive::local_machine, u"SOFTWARE", saved, kept), reg::ok);
  apply_registry_replacements();
  EXPECT_TRUE(fsys::exists(kept));
  reg::key reopened;
  ASSERT_EQ(reg::key::open(reg::hive::local_machine, u"SOFTWARE", reopened), reg::ok);
  uint32_t generation = 0;
  ASSERT_EQ(reopened.query_dword(u"Generation", generation), reg::ok);
  EXPECT_EQ(generation, 1u);
}

}  // namespace
}  // namespace qr::host
