// What a medium holds, as the erase and overwrite rights judge it: the sets a disc's session
// shows by their headers, its later spans, its Media.ID, and anything else on it; a tape's first
// set, blank or not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <vector>

#include "devices/media_id_file.h"
#include "engine/bundle/bundle_format.h"
#include "engine/bundle/volume_header.h"
#include "engine/medium_sets.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::engine {
namespace {

class MediumSets : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = folder_.make("view");
    data_ = folder_.make("Data");
    ::setenv("QR_DRIVES", ("C=/;Y=" + view_ + ",type=cdrom").c_str(), 1);
    fs::reload_drive_map();
  }
  void TearDown() override {
    ::unsetenv("QR_DRIVES");
    fs::reload_drive_map();
  }
  // A set file whose first block is the header of the set `key`.
  void set_file(const std::string& name, const std::string& key) {
    uint8_t payload[bundle::volume_header_size];
    bundle::build_volume_header({0, "C:\\WINDOWS", key}, nullptr, payload);
    uint8_t header[bundle::header_size];
    bundle::encode_header(
        bundle::block_header{bundle::tag_volume, bundle::volume_header_size, 0, 0}, header);
    std::ofstream out(view_ + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(payload), sizeof payload);
  }
  void file(const std::string& name, const std::string& text) {
    std::ofstream(view_ + "/" + name) << text;
  }
  medium_contents disc(bool blank = false) {
    return disc_contents(unistr(data_.c_str()), 'Y', blank);
  }

  qr::testing::temp_folder folder_;
  std::string view_, data_;
};

TEST_F(MediumSets, ADiscHoldsTheSetsItsHeadersNameAndSaysWhenItHoldsMore) {
  EXPECT_TRUE(disc(true).keys.empty());
  EXPECT_FALSE(disc(true).other_data);
  // Written, but nothing of its session shows: what it holds cannot be named.
  EXPECT_TRUE(disc().other_data);

  set_file("Weekly.qk7", "6a3c0001");
  set_file("Daily.qk7", "6a3c0002");
  ASSERT_EQ(dev::write_media_id(unistr("Y:\\Media.ID"), {"Set1", 1, 0x6a3c0001}), 0);
  medium_contents held = disc();
  std::sort(held.keys.begin(), held.keys.end());
  EXPECT_EQ(held.keys, (std::vector<std::string>{"6a3c0001", "6a3c0002"}));
  EXPECT_FALSE(held.other_data);

  // A later span carries no header: a set the disc's links name accounts for it.
  set_file("Weekly_002.qk7", "");
  EXPECT_FALSE(disc().other_data);

  file("notes.txt", "an operator's own file");
  EXPECT_TRUE(disc().other_data);
}

// Only the service's own folder tells of the disc: one others may write could hold anything.
TEST_F(MediumSets, AViewFolderOthersMayWriteTellsNothingOfTheDisc) {
  set_file("Weekly.qk7", "6a3c0001");
  EXPECT_FALSE(disc().other_data);
  ASSERT_EQ(::chmod(view_.c_str(), 0777), 0);
  EXPECT_TRUE(disc().keys.empty());
  EXPECT_TRUE(disc().other_data);
}

TEST_F(MediumSets, SpansNoSetAccountsForAreDataOfNobodyKnown) {
  set_file("Weekly_002.qk7", "");
  ASSERT_EQ(dev::write_media_id(unistr("Y:\\Media.ID"), {"Set1", 2, 0x6a3c0009}), 0);
  EXPECT_TRUE(disc().keys.empty());
  EXPECT_TRUE(disc().other_data);
}

TEST_F(MediumSets, ATapeHoldsTheSetThatBeganItOrNothingWhenBlank) {
  const unistr data(data_.c_str());
  EXPECT_TRUE(tape_contents(data, 0, true).keys.empty());
  EXPECT_FALSE(tape_contents(data, 0, true).other_data);
  EXPECT_TRUE(tape_contents(data, 0, false).other_data);
  EXPECT_EQ(tape_contents(data, 0x0a3c0001, false).keys, std::vector<std::string>{"0a3c0001"});
  EXPECT_FALSE(tape_contents(data, 0x0a3c0001, false).other_data);
  // Each as a set nobody is recorded for, when no record names one.
  const std::vector<owned_set> sets = owned_sets(tape_contents(data, 0, false));
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].key, "");
  EXPECT_EQ(sets[0].owner, std::nullopt);
}

}  // namespace
}  // namespace qr::engine
