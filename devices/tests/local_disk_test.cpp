// Sets in folders of a fixed drive: spans of 1 MiB read back whole, the media rows of the
// folder, a full disk, a read starting at a later span, legacy names, and the status list.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "devices/device_codes.h"
#include "devices/local_media_device.h"
#include "devices/tests/set_files_fixture.h"
#include "engine/bundle/list_document.h"

namespace qr::dev::testing {
namespace {

namespace fsys = std::filesystem;
using catalog::testing::read_with_dbfread;

std::set<std::string> files_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fsys::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST_F(SetFilesTest, SpansOfOneMegabyteReadBackWhole) {
  const std::vector<uint8_t> body = pattern(3 * 1024 * 1024 + 12345);
  const written_set w = write_set("disk://D:\\sets\\base", 1024, body);
  ASSERT_EQ(w.opened, 0);
  EXPECT_EQ(w.finish, 0);
  EXPECT_FALSE(w.device_failed);
  EXPECT_EQ(files_in(d_host() + "/sets"),
            (std::set<std::string>{"base.qk7", "base_002.qk7", "base_003.qk7", "base_004.qk7"}));
  for (const char* span : {"base.qk7", "base_002.qk7", "base_003.qk7"})
    EXPECT_EQ(fsys::file_size(d_host() + "/sets/" + span), 1024u * 1024u) << span;

  std::vector<uint8_t> back;
  ASSERT_TRUE(read_set("disk://D:\\sets\\base.qk7", back));
  ASSERT_EQ(back.size(), body.size());
  // The restored body against the original, by the system's cmp.
  const std::string original = drive_.path() + "/original.bin", restored = drive_.path() + "/restored.bin";
  std::ofstream(original, std::ios::binary).write(reinterpret_cast<const char*>(body.data()), long(body.size()));
  std::ofstream(restored, std::ios::binary).write(reinterpret_cast<const char*>(back.data()), long(back.size()));
  EXPECT_EQ(std::system(("cmp -s '" + original + "' '" + restored + "'").c_str()), 0);
}

TEST_F(SetFilesTest, SetFilesAndSpansAreTheirOwnersAlone) {
  const mode_t old_mask = ::umask(0);
  const written_set w = write_set("disk://D:\\sets\\own", 1024, pattern(1024 * 1024 + 10));
  ::umask(old_mask);
  ASSERT_EQ(w.opened, 0);
  for (const char* span : {"own.qk7", "own_002.qk7"}) {
    struct stat st {};
    ASSERT_EQ(::stat((d_host() + "/sets/" + span).c_str(), &st), 0) << span;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << span;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
  ::chmod(drive_.path().c_str(), 0755);
  ::chmod(d_host().c_str(), 0755);
  ::chmod((d_host() + "/sets").c_str(), 0755);
  // Another user's restore or verify is told why it cannot read the set. The raw system
  // calls change this thread alone.
  ASSERT_EQ(::syscall(SYS_setresuid, -1, 65534, -1), 0);
  local_media_device reader(job_);
  reader.open(unistr("disk://D:\\sets\\own.qk7|r"), 0, unistr(), nullptr);
  ASSERT_EQ(::syscall(SYS_setresuid, -1, 0, -1), 0);
  char reply[1024];
  int done = 0;
  reader.read(type_control, reply, sizeof reply, done);
  dict status;
  bundle::list_xml_read(unistr(reply), status);
  EXPECT_EQ(reader.kind(), kind_none);
  EXPECT_EQ(status.find(status_lasterr)->value(), lasterr_set_private);
}

TEST_F(SetFilesTest, SpanEndingLikeTheSetsEndDoesNotEndTheRead) {
  // Every span ends inside a body of "]" bytes, which once passed for the set's end.
  const std::vector<uint8_t> body(2 * 1024 * 1024 + 100, ']');
  ASSERT_EQ(write_set("disk://D:\\sets\\brackets", 1024, body).opened, 0);
  const std::vector<uint8_t> first = read_host_file(d_host() + "/sets/brackets.qk7");
  ASSERT_EQ(std::string(first.end() - 4, first.end()), "]]]]");
  std::vector<uint8_t> back;
  ASSERT_TRUE(read_set("disk://D:\\sets\\brackets", back));
  EXPECT_EQ(back, body);
}

TEST_F(SetFilesTest, FolderMediaRowsCheckOutWithDbfread) {
  ASSERT_EQ(write_set("disk://D:\\sets\\base", 0, pattern(1000)).opened, 0);
  const auto media = read_with_dbfread(db_host() / "MEDIA.DBF");
  ASSERT_TRUE(media.read);
  ASSERT_EQ(media.live().size(), 1u);
  catalog::testing::expect_columns(media.live()[0], {{"FILE_PTH", "D:\\sets"}, {"TYPE", "1"},
                                                     {"FORMAT", "1"}, {"NUM_WRITE", "2"}});
  const auto links = read_with_dbfread(db_host() / "MEDBKP.DBF");
  ASSERT_TRUE(links.read);
  ASSERT_EQ(links.live().size(), 1u);
  catalog::testing::expect_columns(links.live()[0], {{"REC_ID", key_}, {"SEQ_NO", "1"},
                                                     {"VOL_ID", media.live()[0]["VOL_ID"]}});
  // A second set in the same folder reuses the medium.
  ASSERT_EQ(write_set("disk://D:\\sets\\other", 0, pattern(10)).opened, 0);
  EXPECT_EQ(read_with_dbfread(db_host() / "MEDIA.DBF").live().size(), 1u);
}

TEST_F(SetFilesTest, FullDiskFailsTheSetWithoutEmptySpans) {
  limit_file_size(200 * 1024);
  const written_set w = write_set("disk://D:\\sets\\full", 1024, pattern(1024 * 1024));
  ASSERT_EQ(w.opened, 0);
  EXPECT_TRUE(w.write_failed);
  EXPECT_EQ(w.finish, -1);
  EXPECT_TRUE(w.device_failed);
  EXPECT_EQ(files_in(d_host() + "/sets"), (std::set<std::string>{"full.qk7"}));
}

TEST_F(SetFilesTest, ReadStartsAtTheNamedSpan) {
  ASSERT_EQ(write_set("disk://D:\\sets\\base", 1024, pattern(2 * 1024 * 1024)).opened, 0);
  local_media_device device(job_);
  device.open(unistr("disk://D:\\sets\\base_003.qk7|r"), 0, unistr(), nullptr);
  EXPECT_EQ(device.kind(), kind_set_file);
  EXPECT_EQ(device.media_sequence(), 3);
  EXPECT_EQ(device.set_file_path(), "D:\\sets\\base_003.qk7");
}

TEST_F(SetFilesTest, LegacyNamesAreReadButNeverWritten) {
  std::ofstream(d_host() + "/old.duv") << "old data";
  device_job job;
  local_media_device writer(job);
  writer.open(unistr("disk://D:\\old.duv|w*1024"), 0, unistr(), nullptr);
  EXPECT_EQ(writer.kind(), kind_none);
  EXPECT_EQ(read_host_file(d_host() + "/old.duv").size(), 8u);  // untouched
  local_media_device reader(job);
  reader.open(unistr("disk://D:\\old.duv|r"), 0, unistr(), nullptr);
  EXPECT_EQ(reader.kind(), kind_set_file);
}

TEST_F(SetFilesTest, StatusListAndMissingSets) {
  local_media_device device(job_);
  device.open(unistr("disk://D:\\nowhere\\set|r"), 0, unistr(), nullptr);
  char reply[1024];
  int done = 0;
  device.read(type_control, reply, sizeof reply, done);
  ASSERT_GT(done, 0);
  EXPECT_EQ(reply[done - 1], 0);
  dict status;
  bundle::list_xml_read(unistr(reply), status);
  EXPECT_EQ(status.find(status_device)->value(), "disk://D:\\nowhere\\set");
  EXPECT_TRUE(status.find(status_opened)->value().empty());
  EXPECT_EQ(status.find(status_lasterr)->value(), lasterr_device);
  // A small buffer gets a cut, terminated copy.
  char small[16];
  device.read(type_control, small, sizeof small, done);
  EXPECT_EQ(done, 16);
  EXPECT_EQ(small[15], 0);
  // Tapes are not there yet.
  device.open(unistr("tape://drive0|r"), 0, unistr(), nullptr);
  device.read(type_control, reply, sizeof reply, done);
  status.set(status_lasterr, unistr());
  bundle::list_xml_read(unistr(reply), status);
  EXPECT_EQ(status.find(status_lasterr)->value(), lasterr_tape);
}

}  // namespace
}  // namespace qr::dev::testing
