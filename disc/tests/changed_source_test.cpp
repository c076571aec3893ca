// Files that change between their insertion and the write: each is named with how it changed
// and is written whole as it is now or left out, never cut or padded in silence.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "disc/disc_codes.h"
#include "disc/iso_image_builder.h"
#include "disc/tests/image_fixture.h"

namespace qr::disc::testing {
namespace {

// The reports of a build: item -> (code, reason); the last one of each item.
struct report_log : TrackStatusSink {
  void OnTrackStatus(int32_t code, const track_status_record& r) override {
    if (code == track_item_unreadable || code == track_item_changed)
      named[r.current_item] = {code, r.reason};
  }
  std::map<std::string, std::pair<int32_t, std::string>> named;
};

// What a build says of one file.
struct named_file {
  std::string name;
  int32_t code;
  std::string reason;
};

class ChangedSource : public image_test {
 protected:
  void SetUp() override {
    image_test::SetUp();
    for (const char* name :
         {"grown.txt", "shrunk.txt", "deleted.txt", "same.txt", "replaced.txt", "folder.txt"})
      write(std::string("f/") + name, std::string(10000, name[0]));
    prepare(builder_);
    builder_.SetStatusSink(&log_);
    ASSERT_TRUE(builder_.InsertFolder(win("f\\*.*"), "\\"));
  }
  void TearDown() override {
    builder_.SetStatusSink(nullptr);
    image_test::TearDown();
  }
  // Changes every file but "same.txt".
  void change_files() {
    write("f/grown.txt", std::string(40000, 'G'));
    write("f/shrunk.txt", std::string(100, 'S'));
    std::filesystem::remove(host("f/deleted.txt"));
    // Another file, of the same size, takes the path (made first: its number is its own).
    write("f/other.tmp", std::string(10000, 'R'));
    std::filesystem::rename(host("f/other.tmp"), host("f/replaced.txt"));
    std::filesystem::remove(host("f/folder.txt"));
    std::filesystem::create_directory(host("f/folder.txt"));
  }
  std::pair<int32_t, std::string> named(const std::string& name) {
    return log_.named[win("f\\" + name)];
  }
  std::string img() { return shell_quoted(image("c.iso")); }

  CIsoImageBuilder builder_;
  report_log log_;
};

TEST_F(ChangedSource, ChangesBeforeTheWriteAreWrittenAsTheyAreNowOrLeftOut) {
  change_files();
  builder_.CheckSources();
  ASSERT_TRUE(build(builder_, "c.iso"));
  const std::string changed = "changed since it was added: ";
  const std::vector<named_file> expected = {
      {"grown.txt", track_item_changed,
       changed + "10000 bytes then, 40000 now; written as it is now"},
      {"shrunk.txt", track_item_changed,
       changed + "10000 bytes then, 100 now; written as it is now"},
      {"replaced.txt", track_item_changed,
       changed + "another file took its place; written as it is now"},
      {"deleted.txt", track_item_unreadable,
       changed + "it is gone or can no longer be read; left out"},
      {"folder.txt", track_item_unreadable,
       changed + "now a folder where a file was expected; left out"},
  };
  for (const named_file& file : expected)
    EXPECT_EQ(std::make_pair(file.code, file.reason), named(file.name)) << file.name;
  EXPECT_EQ(expected.size(), log_.named.size());

  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{"grown.txt", std::string(40000, 'G')},
        {"shrunk.txt", std::string(100, 'S')},
        {"replaced.txt", std::string(10000, 'R')},
        {"same.txt", std::string(10000, 's')}}) {
    EXPECT_TRUE(bytes == run("bsdtar -xOf " + img() + " " + name).output) << name;
    EXPECT_TRUE(bytes == extract_joliet("c.iso", "/" + name + ";1")) << name;
  }
  const std::string tar = run("bsdtar -tf " + img()).output;
  const std::string joliet = run("isoinfo -J -f -i " + img()).output;
  for (const char* gone : {"deleted.txt", "folder.txt"}) {
    EXPECT_EQ(std::string::npos, tar.find(gone)) << tar;
    EXPECT_EQ(std::string::npos, joliet.find(gone)) << joliet;
  }
}

// Changes after the layout was made final cannot change the listing any more: the disc holds
// the laid-out size, and the write says what it holds instead.
TEST_F(ChangedSource, ChangesAfterTheLayoutAreNamedWithWhatTheDiscHolds) {
  builder_.CheckSources();
  change_files();
  ASSERT_TRUE(build(builder_, "c.iso"));
  const std::vector<named_file> expected = {
      {"grown.txt", track_item_unreadable,
       "its size changed since the disc was laid out: 10000 bytes then, 40000 now; the disc "
       "holds its first 10000 bytes"},
      {"shrunk.txt", track_item_unreadable,
       "its size changed since the disc was laid out: 10000 bytes then, 100 now; the disc holds "
       "the 100 bytes it had and 9900 bytes of zeros"},
      {"replaced.txt", track_item_unreadable,
       "another file took its place since the disc was laid out"},
      {"deleted.txt", track_item_unreadable,
       "it can no longer be read; the disc holds 10000 bytes of zeros in its place"},
  };
  for (const named_file& file : expected)
    EXPECT_EQ(std::make_pair(file.code, file.reason), named(file.name)) << file.name;
  EXPECT_EQ(std::string(10000, 'G'), run("bsdtar -xOf " + img() + " grown.txt").output);
  EXPECT_EQ(std::string(100, 'S') + std::string(9900, '\0'),
            run("bsdtar -xOf " + img() + " shrunk.txt").output);
}

}  // namespace
}  // namespace qr::disc::testing
