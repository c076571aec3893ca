// Whole images built from prepared trees, checked with outside tools.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <random>
#include <set>

#include "disc/disc_codes.h"
#include "disc/import_iso_track.h"
#include "disc/iso_image_builder.h"
#include "disc/tests/image_fixture.h"
#include "disc/track_buffer.h"
#include "disc/track_list.h"

namespace qr::disc::testing {
namespace {

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = char(gen());
  return out;
}

// The tree every image test starts from: deep folders, long and non-ASCII names, an empty
// file, a name that is all extension, a file of several blocks.
struct source_file {
  std::string path;   // below src/
  std::string bytes;
};

std::vector<source_file> sample_tree() {
  const std::string long_name =
      "A long file name with spaces that runs well past every limit of ISO 9660 and Joliet "
      "names alike";
  return {
      {"readme.txt", "Quorkeeper backup disc\n"},
      {"empty.dat", ""},
      {"Deep/a/b/c/d/e/f/g/h/i/deep.bin", random_bytes(5000, 1)},
      {long_name + ".document", random_bytes(3000, 2)},
      {"Ünïcödé naïve 日本語.txt", "unicode\n"},
      {"smile \xF0\x9F\x98\x80.txt", "surrogates\n"},
      {".profile", "export A=1\n"},
      {"Data/big.bin", random_bytes(300000, 3)},
      {"Data/Read Me.txt", "one"},
      {"Data/READ_ME.TXT", "two"},
  };
}

class IsoImage : public image_test {
 protected:
  void SetUp() override {
    image_test::SetUp();
    for (const source_file& f : sample_tree()) write("src/" + f.path, f.bytes);
    prepare(builder_);
  }

  CIsoImageBuilder builder_;
};

// Runs a reader and fails the test when it refuses the image or reports a fault.
std::string check_reader(const std::string& command) {
  const command_result r = run(command);
  EXPECT_EQ(0, r.status) << command << "\n" << r.output;
  for (const char* fault : {"FAILURE", "SORRY", "FATAL", "ERROR", "Error", "Unexpected"})
    EXPECT_EQ(std::string::npos, r.output.find(fault)) << command << "\n" << r.output;
  return r.output;
}

TEST_F(IsoImage, TreeImagePassesOutsideReadersAndKeepsEveryByte) {
  ASSERT_TRUE(builder_.InsertFolder(win("src\\*.*"), "\\"));
  ASSERT_TRUE(build(builder_, "tree.iso"));
  const std::string img = shell_quoted(image("tree.iso"));

  const std::string info = check_reader("isoinfo -d -i " + img);
  EXPECT_NE(std::string::npos, info.find("Volume id: NEWDISC"));
  EXPECT_NE(std::string::npos, info.find("Application id: TAMBERLY"));
  EXPECT_NE(std::string::npos, info.find("Joliet with UCS level 3 found"));
  EXPECT_EQ(std::string::npos, info.find("El Torito"));

  const std::string iso = check_reader("isoinfo -l -i " + img);
  for (const char* name : {"README.TXT;1", "EMPTY.DAT;1", "_PROFILE;1", "READ_ME.TXT;1",
                           "READ_ME_1.TXT;1", "A_LONG_FILE_NAME_WITH_SPACES.DOC;1",
                           "/DEEP/A/B/C/D/E/F/G/H/I/", "DEEP.BIN;1"})
    EXPECT_NE(std::string::npos, iso.find(name)) << name;
  const std::string joliet = check_reader("isoinfo -J -l -i " + img);
  for (const char* name : {"readme.txt", ".profile", "Read Me.txt", "READ_ME.TXT",
                           "/Deep/a/b/c/d/e/f/g/h/i/"})
    EXPECT_NE(std::string::npos, joliet.find(name)) << name;
  const std::string paths = check_reader("isoinfo -p -i " + img);
  EXPECT_NE(std::string::npos, paths.find("DEEP"));
  check_reader("xorriso -indev " + img + " -pvd_info");
  const std::string listing = check_reader("7z l " + img);
  EXPECT_NE(std::string::npos, listing.find("10 files, 11 folders"));

  // The Joliet long name keeps its extension inside 64 characters; bsdtar reads the Rock
  // Ridge names, which keep the whole name.
  const std::string long_joliet =
      "A long file name with spaces that runs well past every .document";
  EXPECT_NE(std::string::npos, joliet.find(long_joliet));
  const std::string tar = check_reader("bsdtar -tvf " + img);
  EXPECT_NE(std::string::npos,
            tar.find("A long file name with spaces that runs well past every limit of ISO 9660 "
                     "and Joliet names alike.document"))
      << tar;

  for (const source_file& f : sample_tree()) {
    const std::string in_image = f.path;
    const command_result r = run("bsdtar -xOf " + img + " " + shell_quoted(in_image));
    EXPECT_EQ(0, r.status) << f.path;
    EXPECT_TRUE(r.output == f.bytes) << f.path;
  }
  // Joliet names carry the version as the ISO names do.
  for (const std::string path : {"/Data/big.bin", "/Deep/a/b/c/d/e/f/g/h/i/deep.bin", "/empty.dat"}) {
    const std::string bytes = extract_joliet("tree.iso", path + ";1");
    EXPECT_TRUE(get("src" + path) == bytes) << path << ": " << bytes.size();
  }
}

TEST_F(IsoImage, StreamLengthIsTheTrackLengthAndFilesStartOnTheirBlocks) {
  ASSERT_TRUE(builder_.InsertFolder(win("src\\*.*"), "\\"));
  ASSERT_TRUE(build(builder_, "tree.iso"));
  const std::string bytes = get("tree.iso");
  EXPECT_EQ(size_t(builder_.GetLength().Frames()) * 2048, bytes.size());
  // The volume is a multiple of 32 blocks, followed by 160 blocks of run-out.
  EXPECT_EQ(0u, (builder_.GetLength().Frames() - 160) % 32);
  const CIsoFile* big = builder_.FindFile("\\Data\\big.bin");
  ASSERT_NE(nullptr, big);
  EXPECT_EQ(get("src/Data/big.bin"), bytes.substr(size_t(big->extent) * 2048, big->size));
  // The empty file takes one zero block of its own.
  const CIsoFile* empty = builder_.FindFile("\\empty.dat");
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(1u, empty->blocks);
  EXPECT_EQ(std::string(2048, '\0'), bytes.substr(size_t(empty->extent) * 2048, 2048));
  // The cache of the metadata blocks is gone once the image was read.
  EXPECT_FALSE(std::filesystem::exists(host("Quorlith.isf")));
}

TEST_F(IsoImage, BootImageGivesAnElToritoEntry) {
  write("boot/floppy.img", random_bytes(1474560, 7));
  ASSERT_TRUE(builder_.InsertItem(win("src\\readme.txt"), "\\readme.txt"));
  ASSERT_TRUE(builder_.SetBootImage(true, win("boot\\floppy.img")));
  ASSERT_TRUE(build(builder_, "boot.iso"));
  const std::string img = shell_quoted(image("boot.iso"));
  const std::string info = check_reader("isoinfo -d -i " + img);
  EXPECT_NE(std::string::npos,
            info.find("El Torito VD version 1 found, boot catalog is in sector " +
                      std::to_string(builder_.BootCatalogAddress())));
  EXPECT_NE(std::string::npos, info.find("Bootid 88 (bootable)"));
  EXPECT_NE(std::string::npos, info.find("Boot media 2 (1.44MB Floppy)"));
  const std::string torito = check_reader("xorriso -indev " + img + " -report_el_torito plain");
  EXPECT_NE(std::string::npos,
            torito.find("El Torito boot img :   1  BIOS  y  fd1.4  0x07c0  0x06      1  " +
                        std::string(builder_.BootImage().extent < 100 ? "        " : "       ") +
                        std::to_string(builder_.BootImage().extent)))
      << torito;
  const std::string bytes = get("boot.iso");
  EXPECT_EQ(get("boot/floppy.img"),
            bytes.substr(size_t(builder_.BootImage().extent) * 2048, 1474560));
}

TEST_F(IsoImage, SymbolicLinksAreNeverFollowed) {
  write("outside/secret.txt", "not for the disc");
  std::filesystem::create_directory_symlink(host("outside"), host("src/link-to-outside"));
  std::filesystem::create_symlink(host("outside/secret.txt"), host("src/secret-link.txt"));
  std::filesystem::create_directory_symlink(host("src"), host("src/Data/loop"));
  ASSERT_TRUE(builder_.InsertFolder(win("src\\*.*"), "\\"));
  EXPECT_FALSE(builder_.HasDirectory("\\link-to-outside"));
  EXPECT_FALSE(builder_.HasFile("\\secret-link.txt"));
  EXPECT_FALSE(builder_.HasDirectory("\\Data\\loop"));
  EXPECT_FALSE(builder_.InsertItem(win("src\\secret-link.txt"), "\\secret.txt"));
  EXPECT_TRUE(builder_.HasFile("\\readme.txt"));
}

TEST_F(IsoImage, TheRingBufferCarriesTheSameImage) {
  ASSERT_TRUE(builder_.InsertFolder(win("src\\*.*"), "\\"));
  ASSERT_TRUE(build(builder_, "direct.iso"));
  CTrackList list;
  list.InsertTrack(&builder_, 0);
  CTrackBuffer ring;
  ASSERT_TRUE(ring.Init(&list, CTrackBuffer::writer_capacity, CTrackBuffer::writer_unit,
                        CTrackBuffer::writer_percent));
  ASSERT_TRUE(ring.Start());
  std::string streamed;
  std::vector<uint8_t> chunk(32 * 2048);
  for (size_t n; (n = ring.Get(chunk.data(), chunk.size())) > 0;)
    streamed.append(reinterpret_cast<char*>(chunk.data()), n);
  ring.Stop();
  EXPECT_FALSE(ring.HasError());
  EXPECT_TRUE(streamed == get("direct.iso"));
}

TEST_F(IsoImage, AnEmptySourceFolderAddsNothing) {
  std::filesystem::create_directories(host("void"));
  ASSERT_TRUE(builder_.InsertFolder(win("void\\*.*"), "\\target"));
  EXPECT_FALSE(builder_.HasDirectory("\\target"));
  EXPECT_EQ(0u, builder_.Counters().m_dwDirCount);
}

// "item: reason" of each item a build names as unreadable or left out.
struct unreadable_log : TrackStatusSink {
  void OnTrackStatus(int32_t code, const track_status_record& record) override {
    if (code == track_item_unreadable) named.push_back(record.current_item + ": " + record.reason);
  }
  std::vector<std::string> named;
};

// A write the image refuses says why and leaves no image file behind; before, an empty one
// stayed, and nothing said why.
TEST_F(IsoImage, ARefusedImageLeavesNoFileAndSaysWhy) {
  unreadable_log log;
  builder_.SetStatusSink(&log);
  ASSERT_TRUE(builder_.InsertItem(win("src\\readme.txt"), "\\readme.txt"));
  // A folder where the image's cache file would go.
  std::filesystem::create_directories(host("Quorlith.isf"));
  EXPECT_FALSE(build(builder_, "refused.iso"));
  EXPECT_FALSE(std::filesystem::exists(image("refused.iso")));
  EXPECT_EQ(std::vector<std::string>{win("Quorlith.isf") +
                                     ": the disc cannot be written: the image's cache file "
                                     "cannot be made"},
            log.named);
  builder_.SetStatusSink(nullptr);
}

// Joliet readers take names that differ only in case for one: each such file gets a name of
// its own, and isoinfo reads each file's bytes under it.
TEST_F(IsoImage, JolietNamesThatDifferOnlyInCaseReachTheirOwnFiles) {
  const std::vector<std::string> names = {"Case.txt", "case.txt", "CASE.TXT"};
  for (const std::string& name : names) {
    write("cased/" + name, "I am " + name + "\n");
    ASSERT_TRUE(builder_.InsertItem(win("cased\\" + name), "\\" + name));
  }
  ASSERT_TRUE(build(builder_, "cased.iso"));
  std::set<std::string> folded;
  for (const std::string& name : names) {
    const std::u16string joliet = builder_.FindFile("\\" + name)->joliet_name;
    const std::string utf8(joliet.begin(), joliet.end());
    std::string lower = utf8;
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    folded.insert(lower);
    EXPECT_EQ("I am " + name + "\n", extract_joliet("cased.iso", "/" + utf8 + ";1")) << utf8;
  }
  EXPECT_EQ(names.size(), folded.size());
  const std::string listing = run("isoinfo -J -f -i " + shell_quoted(image("cased.iso"))).output;
  EXPECT_NE(std::string::npos, listing.find("/Case.txt;1\n")) << listing;
  EXPECT_NE(std::string::npos, listing.find("/case_1.txt;1\n")) << listing;
  EXPECT_NE(std::string::npos, listing.find("/CASE_2.TXT;1\n")) << listing;
}

TEST_F(IsoImage, OnlyTheRootLaysOutToNothing) {
  EXPECT_EQ(0u, builder_.Layout(false));
  ASSERT_TRUE(builder_.InsertItem(std::string(), "\\empty folder"));
  EXPECT_NE(0u, builder_.Layout(false));
}

// Lines of a listing that start with `start`.
size_t lines_starting(const std::string& text, const std::string& start) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text.compare(at, start.size(), start) == 0) ++count;
    if (text.find('\n', at) == std::string::npos) break;
  }
  return count;
}

// Path tables number their folders without bound, only a parent's number has 16 bits: 66,066
// folders are all written, the last (number 66,067) holding a file, every reader lists them,
// and an import takes them for the next session. Once that last folder has a subfolder the
// tables cannot point at it: the write stops and names the folder.
TEST_F(IsoImage, FoldersPastSixteenBitNumbersAreAllWrittenOrTheWriteNamesTheParent) {
  constexpr int count = 66000;
  auto folder = [](int i) {
    return "\\g" + std::to_string(100 + i / 1000) + "\\f" + std::to_string(1000 + i % 1000);
  };
  for (int i = 0; i < count; ++i) ASSERT_TRUE(builder_.InsertItem(std::string(), folder(i)));
  const std::string last = folder(count - 1);
  ASSERT_TRUE(builder_.InsertItem(win("src\\readme.txt"), last + "\\last.txt"));
  ASSERT_TRUE(build(builder_, "folders.iso"));
  constexpr size_t folders = count + count / 1000;
  EXPECT_EQ(folders, builder_.Counters().m_dwDirCount);
  const std::string img = shell_quoted(image("folders.iso"));
  EXPECT_EQ(folders + 1,
            lines_starting(run_stdout("xorriso -indev " + img + " -find / -type d").output, "'/"));
  // 7z reads the Joliet tree; its listing names the image too, and the file.
  EXPECT_EQ(folders + 2, lines_starting(run("7z l -slt " + img).output, "Path = "));
  EXPECT_EQ("Quorkeeper backup disc\n", run("bsdtar -xOf " + img + " g165/f1999/last.txt").output);
  CIsoImageBuilder next;
  prepare(next);
  CImportISOTrack importer;
  ASSERT_TRUE(importer.ImportFromFile(win("folders.iso"), &next, true)) << importer.FailureText();
  EXPECT_EQ(folders, next.Counters().m_dwDirCount);
  EXPECT_TRUE(next.HasFile(last + "\\last.txt"));

  unreadable_log log;
  builder_.SetStatusSink(&log);
  ASSERT_TRUE(builder_.InsertItem(std::string(), last + "\\sub"));
  EXPECT_FALSE(build(builder_, "refused.iso"));
  EXPECT_FALSE(std::filesystem::exists(image("refused.iso")));
  ASSERT_EQ(1u, log.named.size());
  EXPECT_EQ(0u, log.named[0].rfind(last + ": the disc cannot be written: this folder has "
                                          "subfolders", 0)) << log.named[0];
}

}  // namespace
}  // namespace qr::disc::testing
