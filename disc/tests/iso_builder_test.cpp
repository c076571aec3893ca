// Editing an image: insertions, removals, renames and what they do to the layout.
#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "disc/iso_image_builder.h"
#include "disc/tests/image_fixture.h"

namespace qr::disc::testing {
namespace {

class recording_sink : public ImageBuildSink {
 public:
  void EntryAdded(CIsoEntry& e) override { events.push_back("added " + e.key); }
  void EntryRemoved(CIsoEntry& e) override { events.push_back("removed " + e.key); }
  void EntryRenamed(CIsoEntry& e) override {
    events.push_back("renamed " + e.previous_key + " " + e.key);
  }
  void PathChanged(CIsoEntry& e) override {
    events.push_back("moved " + e.previous_key + " " + e.key);
  }
  void EntryListed(CIsoEntry& e) override { events.push_back("listed " + e.key); }
  bool ConfirmReplace(CIsoEntry&) override { return allow_replace; }
  void ImageReset() override { events.push_back("reset"); }

  std::vector<std::string> events;
  bool allow_replace = true;
};

class IsoBuilder : public image_test {
 protected:
  void SetUp() override {
    image_test::SetUp();
    write("f/a.txt", "aaaa");
    write("f/b.txt", std::string(5000, 'b'));
    prepare(builder_);
  }
  CIsoImageBuilder builder_;
};

TEST_F(IsoBuilder, InsertRefusesWhatCannotBeAFile) {
  EXPECT_TRUE(builder_.InsertItem(win("f\\a.txt"), "\\x\\a.txt"));
  EXPECT_FALSE(builder_.InsertItem(win("f\\b.txt"), "\\x\\a.txt"));  // taken
  EXPECT_FALSE(builder_.InsertItem(win("f\\missing.txt"), "\\m.txt"));
  EXPECT_FALSE(builder_.InsertItem(win("f"), "\\folder.txt"));           // a folder
  EXPECT_FALSE(builder_.InsertItem(win("f\\a.txt"), "\\x"));             // names a folder
  EXPECT_FALSE(builder_.InsertItem(win("f\\a.txt"), "\\x\\a.txt\\in"));  // a file in the chain
  // A source of 4 GiB does not fit the 32-bit size of a record.
  { std::ofstream(host("f/huge.bin")); }
  std::filesystem::resize_file(host("f/huge.bin"), 0x100000000ull);
  EXPECT_FALSE(builder_.InsertItem(win("f\\huge.bin"), "\\huge.bin"));
  std::filesystem::resize_file(host("f/huge.bin"), 0xFFFFFFFFull);
  EXPECT_TRUE(builder_.InsertItem(win("f\\huge.bin"), "\\huge.bin"));
  EXPECT_EQ(2u, builder_.Counters().m_dwFileCount);
  EXPECT_EQ(1u, builder_.Counters().m_dwDirCount);
}

TEST_F(IsoBuilder, RemovingAFolderTakesItsSubtreeAndKeepsTheDepth) {
  ASSERT_TRUE(builder_.InsertItem(win("f\\a.txt"), "\\top\\mid\\low\\a.txt"));
  ASSERT_TRUE(builder_.InsertItem(win("f\\b.txt"), "\\top\\b.txt"));
  ASSERT_TRUE(builder_.InsertItem(win("f\\a.txt"), "\\keep.txt"));
  EXPECT_EQ(1u + 3u + 1u, builder_.Counters().m_dwTotalFileSizeBlocks);
  EXPECT_TRUE(builder_.RemoveItem("\\top"));
  EXPECT_FALSE(builder_.HasFile("\\top\\b.txt"));
  EXPECT_FALSE(builder_.HasDirectory("\\top\\mid"));
  EXPECT_EQ(1u, builder_.Counters().m_dwFileCount);
  EXPECT_EQ(0u, builder_.Counters().m_dwDirCount);
  EXPECT_EQ(1u, builder_.Counters().m_dwTotalFileSizeBlocks);
  EXPECT_EQ(3u, builder_.Counters().m_nDirectoryTreeDepth);
  EXPECT_FALSE(builder_.RemoveItem("\\top"));
}

TEST_F(IsoBuilder, RenamesRekeyTheSubtreeAndTellTheSink) {
  recording_sink sink;
  builder_.SetBuildSink(&sink);
  ASSERT_TRUE(builder_.InsertItem(win("f\\a.txt"), "\\docs\\sub\\a.txt"));
  ASSERT_TRUE(builder_.InsertItem(win("f\\b.txt"), "\\docs\\b.txt"));
  sink.events.clear();
  EXPECT_FALSE(builder_.RenameFile("\\docs\\b.txt", "sub"));  // a folder has that key
  EXPECT_TRUE(builder_.RenameFile("\\docs\\b.txt", "c.log"));
  EXPECT_EQ("C.LOG", builder_.FindFile("\\docs\\c.log")->iso_name);
  EXPECT_TRUE(builder_.RenameDirectory("\\docs", "papers"));
  EXPECT_TRUE(builder_.HasFile("\\papers\\sub\\a.txt"));
  EXPECT_TRUE(builder_.HasDirectory("\\papers\\sub"));
  EXPECT_FALSE(builder_.HasDirectory("\\docs"));
  EXPECT_EQ("PAPERS", builder_.FindDirectory("\\papers")->iso_name);
  const std::vector<std::string> expected = {
      "renamed \\docs\\b.txt \\docs\\c.log",
      "moved \\docs\\sub \\papers\\sub",
      "moved \\docs\\sub\\a.txt \\papers\\sub\\a.txt",
      "moved \\docs\\c.log \\papers\\c.log",
      "renamed \\docs \\papers",
      "moved \\docs \\papers",
  };
  EXPECT_EQ(expected, sink.events);
  EXPECT_TRUE(builder_.ListDirectory("\\papers"));
  EXPECT_FALSE(builder_.ListDirectory("\\docs"));
  builder_.SetBuildSink(nullptr);
}

TEST_F(IsoBuilder, RefusedReplacementKeepsTheImportedFile) {
  recording_sink sink;
  sink.allow_replace = false;
  builder_.SetBuildSink(&sink);
  ASSERT_TRUE(builder_.AddImportedFile("\\old\\a.txt", 0, 4, 500, false));
  EXPECT_FALSE(builder_.InsertItem(win("f\\a.txt"), "\\old\\a.txt"));
  EXPECT_TRUE(builder_.FindFile("\\old\\a.txt")->imported);
  sink.allow_replace = true;
  EXPECT_TRUE(builder_.InsertItem(win("f\\a.txt"), "\\old\\a.txt"));
  EXPECT_FALSE(builder_.FindFile("\\old\\a.txt")->imported);
  EXPECT_FALSE(builder_.AddImportedFile("\\old\\a.txt", 0, 4, 500, false));
  builder_.SetBuildSink(nullptr);
}

TEST_F(IsoBuilder, DirectoryBlocksFollowTheRecordBytes) {
  // Plain ISO 9660 records: 45 folders of 11-character names take 44 bytes each, with "."
  // and ".." exactly 2048.
  builder_.SetRockRidge(false);
  for (int i = 0; i < 45; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "\\d%010d", i);
    ASSERT_TRUE(builder_.InsertItem(std::string(), name));
  }
  builder_.Layout(false);
  EXPECT_EQ(1u, builder_.Root().iso.blocks);
  // One name longer by one character: two more bytes, a second block.
  ASSERT_TRUE(builder_.RemoveItem("\\d0000000044"));
  ASSERT_TRUE(builder_.InsertItem(std::string(), "\\d00000000440"));
  builder_.Layout(false);
  EXPECT_EQ(2u, builder_.Root().iso.blocks);
}

// The settings a builder is laid out under, so that another can be given the same.
struct layout_settings {
  bool joliet = true;
  bool rock_ridge = true;
  bool version_suffix = true;
  std::string boot_image;
  uint32_t initial_lba = 0;

  void apply(CIsoImageBuilder& b) const {
    b.SetJoliet(joliet);
    b.SetRockRidge(rock_ridge);
    b.SetVersionSuffix(version_suffix);
    b.SetInitialLBA(initial_lba);
    if (!boot_image.empty()) b.SetBootImage(true, boot_image);
  }
};

// Lays a builder out and tells what that gave: the track length, the counters, each folder's
// places in both trees and, laid out with file addresses, each file's extent.
std::vector<std::string> layout_of(CIsoImageBuilder& b) {
  std::vector<std::string> out;
  const uint32_t length = b.Layout(false);
  const iso_counters& c = b.Counters();
  out.push_back("length " + std::to_string(length) + " next " + std::to_string(c.m_dwNextLBA) +
                " pt " + std::to_string(c.m_dwPVPathTableSizeBytes) + "@" +
                std::to_string(c.m_dwPVLPathTableLBA) + "/" + std::to_string(c.m_dwPVMPathTableLBA) +
                " space " + std::to_string(c.m_dwPVVolumeSpaceSize) + " files " +
                std::to_string(c.m_dwFileCount) + " dirs " + std::to_string(c.m_dwDirCount));
  // Without Joliet the Joliet counters keep what the last layout with it gave.
  if (b.GetJoliet())
    out.push_back("joliet pt " + std::to_string(c.m_dwSVPathTableSizeBytes) + "@" +
                  std::to_string(c.m_dwSVLPathTableLBA) + "/" +
                  std::to_string(c.m_dwSVMPathTableLBA));
  std::vector<const CIsoDirectory*> dirs{&b.Root()};
  for (size_t i = 0; i < dirs.size(); ++i)
    for (const CIsoEntry* child : dirs[i]->children())
      if (child->is_directory) dirs.push_back(static_cast<const CIsoDirectory*>(child));
  for (const CIsoDirectory* d : dirs)
    for (const hierarchy h : {hierarchy::iso, hierarchy::joliet}) {
      if (h == hierarchy::joliet && !b.GetJoliet()) continue;
      const directory_place& p = d->place(h);
      out.push_back(d->key + (h == hierarchy::iso ? " iso " : " joliet ") +
                    std::to_string(p.extent) + "+" + std::to_string(p.blocks) + "+" +
                    std::to_string(p.continuation_blocks) + " #" + std::to_string(p.path_number));
    }
  b.Layout(true);
  for (const CIsoDirectory* d : dirs)
    for (const CIsoEntry* child : d->children())
      if (!child->is_directory)
        out.push_back(child->key + " at " + std::to_string(static_cast<const CIsoFile*>(child)->extent));
  std::sort(out.begin() + 1, out.end());
  return out;
}

// A builder given the tree of `edited` in one go: its layout is made from nothing.
std::vector<std::string> layout_from_scratch(const CIsoImageBuilder& edited,
                                             const layout_settings& settings) {
  CIsoImageBuilder fresh;
  settings.apply(fresh);
  std::vector<const CIsoDirectory*> dirs{&const_cast<CIsoImageBuilder&>(edited).Root()};
  for (size_t i = 0; i < dirs.size(); ++i)
    for (const CIsoEntry* child : dirs[i]->children()) {
      if (child->is_directory) {
        dirs.push_back(static_cast<const CIsoDirectory*>(child));
        EXPECT_TRUE(fresh.InsertItem(std::string(), child->key)) << child->key;
        continue;
      }
      const auto& file = static_cast<const CIsoFile&>(*child);
      EXPECT_TRUE(file.imported ? fresh.AddImportedFile(file.key, file.time, file.size,
                                                        file.extent, file.file_flags != 0)
                                : fresh.InsertItem(file.source_path, file.key))
          << file.key;
    }
  return layout_of(fresh);
}

// Each layout redoes only what changed since the one before: after every kind of edit it
// must give what a layout of the same tree from nothing gives.
TEST_F(IsoBuilder, LayoutsAfterEditsMatchALayoutFromScratch) {
  // Enough long names that a folder takes several blocks, and removals move its end.
  for (int i = 0; i < 90; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "tree/big/file %03d of a folder of several blocks.txt", i);
    write(name, std::string(size_t(i) * 300, 'x'));
  }
  write("tree/a/b/c/deep.txt", "deep");
  write("tree/a/b/beside.txt", "beside");
  write("tree/a/top.txt", "top");
  write("tree/m/one.txt", "one");
  write("tree/root.txt", "root");
  write("boot.img", std::string(4096, 'B'));
  layout_settings settings;
  auto big = [](int i) {
    char name[64];
    std::snprintf(name, sizeof name, "\\big\\file %03d of a folder of several blocks.txt", i);
    return std::string(name);
  };
  const std::vector<std::pair<std::string, std::function<void()>>> edits = {
      {"insert a tree", [&] { ASSERT_TRUE(builder_.InsertFolder(win("tree\\*.*"), "\\")); }},
      {"remove files of a folder",
       [&] {
         for (int i = 0; i < 90; i += 7) ASSERT_TRUE(builder_.RemoveItem(big(i)));
       }},
      {"remove a folder", [&] { ASSERT_TRUE(builder_.RemoveItem("\\a\\b")); }},
      {"rename a file", [&] { ASSERT_TRUE(builder_.RenameFile(big(1), "a renamed file.txt")); }},
      {"rename a folder", [&] { ASSERT_TRUE(builder_.RenameDirectory("\\a", "zz")); }},
      {"make folders", [&] { ASSERT_TRUE(builder_.InsertItem(std::string(), "\\n\\o\\p")); }},
      {"replace an imported file",
       [&] {
         ASSERT_TRUE(builder_.AddImportedFile("\\m\\old.txt", 0, 3000, 20, false));
         ASSERT_TRUE(builder_.AddImportedFile("\\m\\two.txt", 0, 10, 22, true));
         builder_.Layout(false);
         ASSERT_TRUE(builder_.InsertItem(win("tree\\m\\one.txt"), "\\m\\old.txt"));
       }},
      {"add a boot image",
       [&] {
         settings.boot_image = win("boot.img");
         ASSERT_TRUE(builder_.SetBootImage(true, settings.boot_image));
       }},
      {"version suffix off", [&] { builder_.SetVersionSuffix(settings.version_suffix = false); }},
      {"Rock Ridge off", [&] { builder_.SetRockRidge(settings.rock_ridge = false); }},
      {"Joliet off", [&] { builder_.SetJoliet(settings.joliet = false); }},
      {"insert with Joliet off", [&] { ASSERT_TRUE(builder_.InsertItem(win("boot.img"), "\\big\\zz.img")); }},
      {"Joliet on", [&] { builder_.SetJoliet(settings.joliet = true); }},
      {"a later session", [&] { builder_.SetInitialLBA(settings.initial_lba = 5000); }},
      {"remove a folder of folders", [&] { ASSERT_TRUE(builder_.RemoveItem("\\n")); }},
  };
  for (const auto& [what, edit] : edits) {
    SCOPED_TRACE(what);
    edit();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(layout_from_scratch(builder_, settings), layout_of(builder_));
  }
}

// The ISO tree's records carry Rock Ridge entries behind their names; the Joliet tree's do
// not. The root's "." record starts with "SP" and points at the "ER" entry in the block
// that follows the root's records.
TEST_F(IsoBuilder, TheIsoRecordsCarryRockRidgeEntries) {
  ASSERT_TRUE(builder_.InsertItem(win("f\\a.txt"), "\\a.txt"));
  ASSERT_TRUE(build(builder_, "rock.iso"));
  const std::string bytes = get("rock.iso");
  const CIsoDirectory& root = builder_.Root();
  ASSERT_EQ(1u, root.iso.blocks);
  ASSERT_EQ(1u, root.iso.continuation_blocks);
  const std::string dir = bytes.substr(size_t(root.iso.extent) * 2048, 2048);
  auto both32 = [](uint32_t v) {
    std::string b(8, '\0');
    for (int i = 0; i < 4; ++i) b[size_t(i)] = b[size_t(7 - i)] = char(v >> (8 * i));
    return b;
  };
  auto px = [&](uint32_t mode, uint32_t links) {
    return std::string("PX\x24\x01") + both32(mode) + both32(links) + both32(0) + both32(0);
  };
  // ".": 34 bytes, then SP, RR, PX and the CE to the next block, offset 0, 237 bytes.
  EXPECT_EQ(110, uint8_t(dir[0]));
  EXPECT_EQ(std::string("SP\x07\x01\xBE\xEF\x00", 7) + std::string("RR\x05\x01\x01", 5) +
                px(040555, 2) + "CE\x1C\x01" + both32(root.iso.extent + 1) + both32(0) + both32(237),
            dir.substr(34, 76));
  // "..": RR and PX, and a padding byte.
  EXPECT_EQ(76, uint8_t(dir[110]));
  EXPECT_EQ(std::string("RR\x05\x01\x01", 5) + px(040555, 2) + std::string(1, '\0'), dir.substr(110 + 34, 42));
  // "A.TXT;1": its name, RR, PX and NM "a.txt", and a padding byte.
  EXPECT_EQ(92, uint8_t(dir[186]));
  EXPECT_EQ("A.TXT;1", dir.substr(186 + 33, 7));
  EXPECT_EQ(std::string("RR\x05\x01\x09", 5) + px(0100444, 1) + std::string("NM\x0A\x01\x00", 5) +
                "a.txt" + std::string(1, '\0'),
            dir.substr(186 + 40, 52));
  EXPECT_EQ(0, dir[186 + 92]);
  const std::string er = bytes.substr(size_t(root.iso.extent + 1) * 2048, 18);
  EXPECT_EQ(std::string("ER\xED\x01\x0A\x54\x87\x01RRIP_1991A"), er);
  // The Joliet root's "." record is the plain 34 bytes.
  EXPECT_EQ(34, uint8_t(bytes[size_t(root.joliet.extent) * 2048]));
  EXPECT_EQ(0u, root.joliet.continuation_blocks);
}

TEST_F(IsoBuilder, DescriptorsFollowEachOtherAsConfigured) {
  ASSERT_TRUE(builder_.InsertItem(win("f\\a.txt"), "\\a.txt"));
  builder_.SetJoliet(false);
  builder_.SetXA(true);
  EXPECT_EQ(2, builder_.GetTrackMode());
  EXPECT_EQ(4, builder_.GetDataKind());
  ASSERT_TRUE(build(builder_, "plain.iso"));
  std::string bytes = get("plain.iso");
  EXPECT_EQ(1, bytes[16 * 2048]);
  EXPECT_EQ(char(255), bytes[17 * 2048]);
  EXPECT_EQ("CD-XA001", bytes.substr(16 * 2048 + 1024, 8));
  ASSERT_TRUE(builder_.SetBootImage(true, win("f\\b.txt")));
  ASSERT_TRUE(build(builder_, "boot.iso"));
  bytes = get("boot.iso");
  EXPECT_EQ(0, bytes[17 * 2048]);
  EXPECT_EQ(char(255), bytes[18 * 2048]);
  // The head buffer holds the new descriptors at their places.
  EXPECT_EQ(bytes.substr(0, 19 * 2048),
            std::string(reinterpret_cast<const char*>(builder_.GetHeadBuffer().data()), 19 * 2048));
  EXPECT_FALSE(builder_.SetBootImage(true, win("f\\missing.img")));
  EXPECT_FALSE(builder_.BootPresent());
  EXPECT_EQ(1u, builder_.Counters().m_dwFileCount);
}

TEST_F(IsoBuilder, MissingSourceStreamsZerosAndIsReported) {
  struct status_log : TrackStatusSink {
    void OnTrackStatus(int32_t code, const track_status_record& r) override {
      codes.push_back(code);
      if (code == 2) unreadable = r.current_item;
    }
    std::vector<int32_t> codes;
    std::string unreadable;
  } log;
  builder_.SetStatusSink(&log);
  ASSERT_TRUE(builder_.InsertItem(win("f\\b.txt"), "\\b.txt"));
  std::filesystem::remove(host("f/b.txt"));
  ASSERT_TRUE(build(builder_, "gone.iso"));
  const CIsoFile* b = builder_.FindFile("\\b.txt");
  EXPECT_EQ(std::string(5000, '\0'), get("gone.iso").substr(size_t(b->extent) * 2048, 5000));
  EXPECT_EQ(win("f\\b.txt"), log.unreadable);
  EXPECT_EQ(3, log.codes.back());
  builder_.SetStatusSink(nullptr);
}

// Bytes the process holds on its heap now.
size_t heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return ::mallinfo2().uordblks;
#endif
}

// What a file costs the builder does not grow with how many of its folder's names collide:
// names sharing their first 28 ISO characters and 64 Joliet units cost little more than
// names of their own.
TEST_F(IsoBuilder, CollidingNamesCostAboutWhatOwnNamesCost) {
  constexpr int count = 20000;
  auto cost = [](const std::string& shared) {
    const size_t before = heap_bytes();
    auto builder = std::make_unique<CIsoImageBuilder>();
    for (int i = 0; i < count; ++i)
      EXPECT_TRUE(builder->AddImportedFile(
          "\\f\\" + (shared.empty() ? std::to_string(100000 + i) + std::string(70, 'n')
                                    : shared + std::to_string(100000 + i)) + ".dat",
          0, 0, 0, false));
    builder->Layout(false);
    return double(heap_bytes() - before) / count;
  };
  const double own = cost("");
  const double colliding = cost(std::string(70, 'n'));
  EXPECT_LT(colliding, own * 1.25) << colliding << " against " << own << " bytes a file";
}

}  // namespace
}  // namespace qr::disc::testing
