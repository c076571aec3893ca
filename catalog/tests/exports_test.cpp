// The shared library as the engine and the desktop program load it: the exported functions
// reach the catalogue, and nothing of its insides is exported.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "catalog/qrcatalog.h"
#include "catalog/tests/catalog_fixture.h"

namespace qr {
namespace {

using catalog::testing::read_with_dbfread;

// The library keeps its own drive map, read once: the whole program uses one folder, on
// drive C: as the host's root.
class LibraryEnvironment : public ::testing::Environment {
 public:
  // GoogleTest runs this once, before the first test, so both variables are in place when the
  // first exported function is called. Dropping an inherited QR_DRIVES keeps the caller's
  // environment from changing the drive map.
  void SetUp() override {
    ::unsetenv("QR_DRIVES");
    ::setenv("QR_REGISTRY_ROOT", registry_.path().c_str(), 1);
  }
  // A member rather than a local of SetUp, so the folder object behind QR_REGISTRY_ROOT lives as
  // long as the environment does, through the whole run.
  qr::testing::temp_folder registry_;
};

// Built on the first call and then shared. The tests take the subfolders "data", "sets" and
// "desktop" in it, so the same job key can be recorded three times without the rows meeting.
qr::testing::temp_folder& folder() {
  static qr::testing::temp_folder f;
  return f;
}

// The host folder as a path of drive C:.
std::string windows_form(const std::filesystem::path& p) {
  // An absolute host path brings its own leading slash, so "/tmp/x/data" becomes "C:/tmp/x/data"
  // and then "C:\tmp\x\data".
  std::string out = "C:" + p.string();
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

// A database folder where the engine recorded job "5f3a9c01": drive C: and its file C:\a of
// `size_time`; the engine's tables stay open. The folder's Windows form.
std::string record_one_file(const std::filesystem::path& db, const char* size_time) {
  std::filesystem::create_directories(db);
  const std::string dir = windows_form(db);
  // The checks here are EXPECT because the function returns a string, and GoogleTest's ASSERT
  // macros need a function returning void. A failure is therefore reported while the caller goes
  // on.
  EXPECT_EQ(OpenDB(), 0);
  EXPECT_EQ(OpenTablesEngine(dir.c_str(), "5f3a9c01", false), 0);
  int attrib = 0, icon = 0, seq = 1;
  uint32_t offset = 0;
  // The drive's row goes in before the file's. The first test relies on that order when it reads
  // two rows and takes the file from index 1.
  EXPECT_EQ(AddDirRecordEngine("C:", "C:", "5f3a9c01", "0", attrib, offset, icon, 1, 0, 0), 0);
  EXPECT_EQ(AddFilesRecordEngine("a", "C:\\a", size_time, "5f3a9c01", seq, offset, attrib, icon, 0),
            0);
  return dir;
}

// Walks one job through an engine session and then a desktop session on the same folder, and at
// the end reads the table file with an independent reader.
TEST(Exports, TheEngineAndDesktopRoundThroughTheLibrary) {
  const std::filesystem::path db = std::filesystem::path(folder().path()) / "data";
  const std::string dir = record_one_file(db, "<file size=\"3\" time=\"4\">");
  EXPECT_EQ(QueryFilesTableEngine(".NOT.DELETED().AND.FILE_IND = 1", ""), 1);
  EXPECT_EQ(CopyTables(), 0);  // no job in the job table yet: nothing to copy
  EXPECT_EQ(CloseTablesEngine(), 0);
  EXPECT_EQ(OpenBackupTable(dir.c_str()), 0);
  EXPECT_EQ(CloseBackupTable(), 0);

  // The desktop's open calls get the folder with a closing backslash, while the engine's
  // OpenTablesEngine gets it without one.
  ASSERT_EQ(OpenTablesUI((dir + "\\").c_str()), 0);
  EXPECT_EQ(OpenVersionTables((dir + "\\").c_str(), "5f3a9c01"), 0);
  // The file was recorded as "C:\a", so finding its row by the hash of "c:\A" shows that the hash
  // ignores case.
  const std::string by_hash = "HASH = " + std::to_string(PathHash("c:\\A"));
  EXPECT_EQ(QueryFilesTableUI(by_hash.c_str(), ""), 1);
  EXPECT_EQ(CloseVersionTables(), 0);
  EXPECT_EQ(OpenVersionTablesEngine((dir + "\\").c_str(), "5f3a9c01"), 0);
  EXPECT_EQ(PackAndCompress(), 1);
  EXPECT_EQ(CopyTables(), -1);  // the engine's job table is closed
  EXPECT_EQ(CloseTablesUI(), 0);
  EXPECT_EQ(OpenDB(), 0);

  const auto files = read_with_dbfread(db / "5f3a9c01" / "BKPFILES.DBF");
  // ASSERT stops the test here when the count is wrong, so the next line cannot index past the
  // end.
  ASSERT_EQ(files.rows.size(), 2u);
  EXPECT_EQ(files.rows[1]["FILE_PTH"], "C:\\a");
}

// Records a volume, a link to it and a job row, and checks that what one call stored is found by
// others, first with the engine's tables and then with the desktop's.
TEST(Exports, BackupSetsAndVolumesRoundThroughTheLibrary) {
  const std::filesystem::path db = std::filesystem::path(folder().path()) / "sets";
  std::filesystem::create_directories(db);
  const std::string dir = windows_form(db);
  ASSERT_EQ(OpenDB(), 0);
  ASSERT_EQ(OpenTablesEngine(dir.c_str(), "5f3a9c01", true), 0);
  Media m{};
  // The braces zero the whole record, so the unset columns are 0 and the copied texts stay
  // terminated.
  m.VOL_ID = 1706702400;
  std::strcpy(m.FILE_PTH, "D:\\Sets");
  m.TYPE = 1;
  EXPECT_EQ(AddMediaRecord(m), 1);
  EXPECT_EQ(DoesVolumeExist(1706702400, 1), 1);
  // The second overload looks the volume up by its path. It was recorded as "D:\Sets", so the
  // lower-case spelling has to match as well.
  EXPECT_EQ(DoesVolumeExist("d:\\sets", 1), 1);
  Medbkp l{};
  std::strcpy(l.REC_ID, "5f3a9c01");
  l.VOL_ID = 1706702400;
  l.SET_NUM = 4;
  EXPECT_EQ(AddMedBkpRecord(l), 1);
  Media back{};
  // VOL_ID alone is the search key. The count of 1 checked below was never set by the test: it
  // comes from the one link added above.
  back.VOL_ID = 1706702400;
  EXPECT_EQ(GetMediaVolume(back), 1);
  EXPECT_EQ(back.BKP_COUNT, 1);
  Backup b{};
  std::strcpy(b.REC_ID, "5f3a9c01");
  std::strcpy(b.BKP_DATE, "20240131120000");
  std::strcpy(b.BKP_TYPE, "D");
  std::strcpy(b.IDX_TYPE, "XML");
  std::strcpy(b.BKPSET_PTH, "disk://D:\\Sets\\a.qk7");
  EXPECT_EQ(AddNewBackupRecordEngine(b), 0);
  EXPECT_EQ(AddMediaSeq("5f3a9c01", 1706702400, 1), 0);
  int medium = 0, set = 0, bytes = 52000, files = 310;
  EXPECT_EQ(GetMediaNum("5f3a9c01", 1, medium), 1);
  // The answer is the volume's id, not a small ordinal; 1706702400 still fits a 32-bit int.
  EXPECT_EQ(medium, 1706702400);
  EXPECT_EQ(GetSetNumber("5f3a9c01", "", set), 1);
  EXPECT_EQ(set, 4);
  EXPECT_EQ(UpdateSysStateSize(bytes, files), 1);
  EXPECT_EQ(GetSysStateSize(bytes, files), 1);
  EXPECT_EQ(CloseTablesEngine(), 0);
  ASSERT_EQ(OpenTablesUI((dir + "\\").c_str()), 0);
  // Fresh variables, so the 52000 checked below can come only from the tables that the desktop has
  // just opened.
  int64_t total_bytes = 0, total_files = 0;
  EXPECT_EQ(GetSysStateSizeUI(total_bytes, total_files, true), 1);
  EXPECT_EQ(total_bytes, 52000);
  EXPECT_EQ(DeleteImportsUI(), 1);
  EXPECT_EQ(CloseTablesUI(), 0);
}

// Browses a recorded job as the desktop would, from the job row to the folder tree and the totals,
// then removes it and expects the catalogue to count as empty.
TEST(Exports, TheDesktopProgramBrowsesAndRemovesThroughTheLibrary) {
  const std::filesystem::path db = std::filesystem::path(folder().path()) / "desktop";
  // 5368709120 is 5 * 2^30, more than 32 bits can hold, so the total checked below fails if the
  // size is narrowed anywhere on its way.
  const std::string dir = record_one_file(db, "<file size=\"5368709120\" time=\"4\">");
  Backup b{};
  std::strcpy(b.REC_ID, "5f3a9c01");
  std::strcpy(b.BKP_DATE, "20240131120000");
  std::strcpy(b.BKP_TYPE, "D");
  std::strcpy(b.IDX_TYPE, "XML");
  std::strcpy(b.BKPSET_PTH, "disk://D:\\Sets\\a.qk7");
  b.FILES = 1;
  ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
  ASSERT_EQ(CloseTablesEngine(), 0);

  ASSERT_EQ(OpenTablesUI((dir + "\\").c_str()), 0);
  EXPECT_TRUE(DoBackupsExist());
  // The query only selects; the row is fetched by GetQueryResultsBackupUI. The query reports
  // success as 0, the fetch reports a row as 1.
  ASSERT_EQ(QueryBackupTableByUI("BKPSET_PTH", "disk://D:\\Sets\\a.qk7", ""), 0);
  Backup found{};
  EXPECT_EQ(GetQueryResultsBackupUI(found), 1);
  EXPECT_STREQ(found.REC_ID, "5f3a9c01");
  ASSERT_EQ(OpenVersionTables((dir + "\\").c_str(), "5f3a9c01"), 0);
  std::string name, path;
  int root = 0, subs = 0, nonsel = 0, type = 0, attrib = 0, icon = 0;
  EXPECT_EQ(DisplayIndexLHTreeInit("5f3a9c01", name, path, root, subs, nonsel, attrib, icon, type),
            1);
  EXPECT_EQ(path, "C:");
  uint64_t files = 0, bytes = 0;
  EXPECT_EQ(GetTotalFileSizeAndCount("C:", "5f3a9c01", files, bytes), 1);
  EXPECT_EQ(bytes, 5368709120u);
  EXPECT_EQ(DeleteRecIDUI("5f3a9c01"), 1);
  EXPECT_FALSE(DoBackupsExist());
  EXPECT_EQ(CloseTablesUI(), 0);
}

TEST(Exports, OnlyTheInterfaceIsVisible) {
  // RTLD_NOLOAD gives a handle only when the library is already in the process, so this also
  // proves that the test program runs against the shared library and did not link the code
  // statically.
  void* library = ::dlopen("libQrCatalog.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  // The exports are C++ functions, so dlsym needs their mangled names, which include the parameter
  // types. A changed signature needs a changed string here, and so do the names expected to be
  // absent below.
  EXPECT_NE(::dlsym(library, "_ZN2qr6OpenDBEv"), nullptr);
  EXPECT_NE(::dlsym(library, "_ZN2qr8PathHashEPKc"), nullptr);
  // The catalogue's state and the table engine stay inside.
  EXPECT_EQ(::dlsym(library, "_ZN2qr7catalog5stateEv"), nullptr);
  EXPECT_EQ(::dlsym(library, "_ZN2qr7catalog9path_hashESt17basic_string_viewIcSt11char_traitsIcEE"),
            nullptr);
  ::dlclose(library);
}

}  // namespace
}  // namespace qr

// A main of its own, because the environment has to be registered before RUN_ALL_TESTS. GoogleTest
// takes ownership of the object, so it must not be deleted here.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new qr::LibraryEnvironment);
  return RUN_ALL_TESTS();
}
