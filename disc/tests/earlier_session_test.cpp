// A session appended to a disc another builder (or this one) wrote keeps every earlier item
// as it was: links with their targets, pipes and devices, modes, deep folders Rock Ridge had
// moved, zisofs files, and the moment of every time stamp. Each image is read back with the
// outside readers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "disc/import_iso_track.h"
#include "disc/iso_image_builder.h"
#include "disc/tests/image_fixture.h"

namespace qr::disc::testing {
namespace {

constexpr size_t block = 2048;

class EarlierSession : public image_test {
 protected:
  void SetUp() override {
    image_test::SetUp();
    prepare(builder_);
    write("add/new.txt", "added in session 2\n");
  }
  void TearDown() override {
    set_zone(nullptr);
    image_test::TearDown();
  }

  // The process's time zone (null: as it was when the test started).
  static void set_zone(const char* zone) {
    static const std::string before = std::getenv("TZ") ? std::getenv("TZ") : "";
    static const bool had = std::getenv("TZ") != nullptr;
    if (zone)
      ::setenv("TZ", zone, 1);
    else if (had)
      ::setenv("TZ", before.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

  // Imports "ms.iso" and appends a session that adds "add"'s files, then writes its
  // descriptors over the first blocks, as a DVD+RW grows in place: every reader, bsdtar and
  // 7z too, then reads the new session.
  void append_session() {
    CImportISOTrack importer;
    ASSERT_TRUE(importer.ImportFromFile(win("ms.iso"), &builder_, true)) << importer.FailureText();
    notes_ = importer.Notes();
    const uint32_t next = uint32_t(std::filesystem::file_size(image("ms.iso")) / block);
    ASSERT_TRUE(builder_.InsertFolder(win("add\\*.*"), "\\"));
    builder_.SetInitialLBA(next);
    builder_.CheckSources();
    ASSERT_TRUE(build(builder_, "session.part"));
    std::string all = get("ms.iso") + get("session.part");
    all.replace(0, 32 * block, reinterpret_cast<const char*>(builder_.GetHeadBuffer().data()),
                32 * block);
    put("ms.iso", all);
  }

  std::string img() const { return shell_quoted(image("ms.iso")); }
  std::string bsdtar_list() { return run("bsdtar -tvf " + img() + " 2>&1").output; }
  // One line of a listing: the one that ends with `ending`.
  static std::string line_of(const std::string& listing, const std::string& ending) {
    for (size_t at = 0; at < listing.size();) {
      const size_t end = listing.find('\n', at);
      const std::string line = listing.substr(at, end == std::string::npos ? end : end - at);
      if (line.size() >= ending.size() &&
          line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
        return line;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return std::string();
  }

  CIsoImageBuilder builder_;
  std::vector<std::string> notes_;
};

// The tree session 1 is built from: a file, an executable, links to a file, a folder and an
// absolute path, a pipe, a device where the test may make one, and a folder nine levels down.
struct earlier_tree {
  bool device = false;
};

earlier_tree make_tree(const std::string& root) {
  namespace fs = std::filesystem;
  fs::create_directories(root + "/d/l1/l2/l3/l4/l5/l6/l7/l8/l9");
  std::FILE* f = std::fopen((root + "/file.txt").c_str(), "w");
  std::fputs("hello\n", f);
  std::fclose(f);
  ::chmod((root + "/file.txt").c_str(), 0640);
  f = std::fopen((root + "/run.sh").c_str(), "w");
  std::fputs("#!/bin/sh\n", f);
  std::fclose(f);
  ::chmod((root + "/run.sh").c_str(), 0755);
  f = std::fopen((root + "/d/l1/l2/l3/l4/l5/l6/l7/l8/l9/deep.txt").c_str(), "w");
  std::fputs("deep\n", f);
  std::fclose(f);
  fs::create_symlink("file.txt", root + "/link");
  fs::create_directory_symlink("d", root + "/dirlink");
  fs::create_symlink("/abs/../x/./y", root + "/abslink");
  ::mkfifo((root + "/fifo").c_str(), 0644);
  earlier_tree made;
  // A device node needs root (as CI runs); /dev/null's numbers.
  made.device = ::mknod((root + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  return made;
}

TEST_F(EarlierSession, ItemsOfAnotherBuildersSessionStayWhatTheyWere) {
  const earlier_tree tree = make_tree(host("one"));
  const std::string src = shell_quoted(host("one"));
  for (const std::string& maker : {std::string("genisoimage -quiet -R -J -o "),
                                   std::string("xorriso -as mkisofs -quiet -R -J -o ")}) {
    SCOPED_TRACE(maker);
    builder_.Reset();
    ASSERT_EQ(0, run(maker + img() + " " + src).status);
    append_session();
    EXPECT_TRUE(notes_.empty()) << notes_.front();

    const std::string tar = bsdtar_list();
    EXPECT_EQ(0u, line_of(tar, "link -> file.txt").find("lrwx")) << tar;
    EXPECT_EQ(0u, line_of(tar, "dirlink -> d").find("lrwx")) << tar;
    EXPECT_EQ(0u, line_of(tar, "abslink -> /abs/../x/./y").find("lrwx")) << tar;
    EXPECT_EQ(0u, line_of(tar, " fifo").find("prw-r--r--")) << tar;
    EXPECT_EQ(0u, line_of(tar, " file.txt").find("-rw-r-----")) << tar;
    EXPECT_EQ(0u, line_of(tar, " run.sh").find("-rwxr-xr-x")) << tar;
    if (tree.device) {
      EXPECT_EQ(0u, line_of(tar, " null").find("crw-------")) << tar;
    }
    // The folder genisoimage moved to "rr_moved" is back in its place, and "rr_moved" gone.
    EXPECT_EQ(std::string::npos, tar.find("rr_moved")) << tar;
    EXPECT_EQ(0u, line_of(tar, " d/l1/l2/l3/l4/l5/l6/l7/l8").find("d")) << tar;
    EXPECT_EQ("deep\n",
              run("bsdtar -xOf " + img() + " d/l1/l2/l3/l4/l5/l6/l7/l8/l9/deep.txt").output);
    EXPECT_EQ("added in session 2\n", run("bsdtar -xOf " + img() + " new.txt").output);

    const std::string found = run_stdout("xorriso -indev " + img() + " -find / -exec lsdl").output;
    EXPECT_EQ(0u, line_of(found, "'/link' -> 'file.txt'").find("lrwx")) << found;
    EXPECT_EQ(0u, line_of(found, "'/fifo'").find("prw-r--r--")) << found;
    EXPECT_NE("", line_of(found, "'/d/l1/l2/l3/l4/l5/l6/l7/l8/l9/deep.txt'")) << found;
    EXPECT_EQ(std::string::npos, found.find("rr_moved")) << found;
    if (tree.device) {
      EXPECT_EQ(0u, line_of(found, "'/null'").find("crw-------")) << found;
    }

    // The Joliet tree lists what a Joliet reader can show: files and folders.
    const std::string joliet = run("isoinfo -J -f -i " + img()).output;
    EXPECT_NE(std::string::npos, joliet.find("/file.txt")) << joliet;
    EXPECT_NE(std::string::npos, joliet.find("/d/l1/l2/l3/l4/l5/l6/l7/l8/l9/deep.txt")) << joliet;
    for (const char* special : {"/link", "/fifo", "/dirlink"})
      EXPECT_EQ(std::string::npos, joliet.find(std::string(special) + "\n")) << joliet;
    const std::string seven = run("7z l " + img()).output;
    EXPECT_NE(std::string::npos, seven.find("new.txt")) << seven;
    EXPECT_NE(std::string::npos, seven.find("deep.txt")) << seven;
  }
}

// Names of one file (hard links) in another builder's session are names of one file again
// after the append: one extent, their link count and serial number, so bsdtar extracts them as
// links. Before, each came back as a file of its own with one link.
TEST_F(EarlierSession, HardLinksStayLinks) {
  const std::string one = host("one");
  write("one/a.txt", "shared\n");
  ASSERT_EQ(0, ::link((one + "/a.txt").c_str(), (one + "/b.txt").c_str()));
  ASSERT_EQ(0, ::link((one + "/a.txt").c_str(), (one + "/c.txt").c_str()));
  // genisoimage records the link count alone, xorriso the serial number too.
  for (const std::string& maker : {std::string("genisoimage -quiet -R -J -o "),
                                   std::string("xorriso -as mkisofs -quiet -R -J -o ")}) {
    SCOPED_TRACE(maker);
    builder_.Reset();
    ASSERT_EQ(0, run(maker + img() + " " + shell_quoted(one)).status);
    append_session();
    EXPECT_TRUE(notes_.empty()) << notes_.front();
    const std::string out = host("out");
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    ASSERT_EQ(0, run("bsdtar -xf " + img() + " -C " + shell_quoted(out)).status);
    struct stat a {}, b {}, c {};
    ASSERT_EQ(0, ::stat((out + "/a.txt").c_str(), &a));
    ASSERT_EQ(0, ::stat((out + "/b.txt").c_str(), &b));
    ASSERT_EQ(0, ::stat((out + "/c.txt").c_str(), &c));
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_ino, c.st_ino);
    EXPECT_EQ(3u, a.st_nlink);
    EXPECT_EQ("shared\n", get("out/c.txt"));
    EXPECT_EQ("added in session 2\n", get("out/new.txt"));
    const std::string listing = run("isoinfo -R -l -i " + img()).output;
    for (const char* name : {" a.txt ", " b.txt ", " c.txt "})
      EXPECT_EQ(0u, line_of(listing, name).find("-rw-r--r--   3 ")) << listing;
  }
}

// What an append cannot keep of the first session is named, as what it leaves out: an El
// Torito boot record, and a UDF bridge, whose recognition goes so that UDF readers read the
// new session's trees rather than the old session's UDF files. Before, both went (or stayed
// pointing at the old files) without a word.
TEST_F(EarlierSession, ABootRecordAndAUdfBridgeAreNamed) {
  const std::string one = host("one");
  std::filesystem::create_directories(one);
  write("one/boot.img", std::string(2048, 'b'));
  write("one/old.txt", "old\n");
  ASSERT_EQ(0, run("genisoimage -quiet -R -J -udf -b boot.img -no-emul-boot -o " + img() + " " +
                   shell_quoted(one)).status);
  append_session();
  ASSERT_EQ(2u, notes_.size());
  EXPECT_EQ(0u, notes_[0].find("The last session's El Torito boot record is not kept")) << notes_[0];
  EXPECT_EQ(0u, notes_[1].find("The disc's UDF file system is not carried on")) << notes_[1];
  // No recognition sequence is left in the disc's first blocks to send readers to the UDF of
  // the first session.
  const std::string head = get("ms.iso").substr(16 * block, 16 * block);
  for (const char* id : {"BEA01", "NSR02", "TEA01"})
    EXPECT_EQ(std::string::npos, head.find(id)) << id;
  const std::string tar = run("bsdtar -tf " + img()).output;
  EXPECT_NE(std::string::npos, tar.find("new.txt")) << tar;
  EXPECT_NE(std::string::npos, tar.find("old.txt")) << tar;
  EXPECT_EQ("added in session 2\n", run("bsdtar -xOf " + img() + " new.txt").output);
}

// A file whose extent runs past the image is damage: named and left out, and the next
// session starts where the image ends. Before, the import took the file's end for the disc's,
// and the new session lay far behind it, where readers find no extent of it.
TEST_F(EarlierSession, AnExtentPastTheImageIsDamageNamed) {
  write("one/kept.txt", "kept\n");
  write("one/lost.txt", "lost\n");
  ASSERT_EQ(0, run("genisoimage -quiet -R -J -o " + img() + " " + shell_quoted(host("one")))
                   .status);
  std::string bytes = get("ms.iso");
  const uint32_t blocks = uint32_t(bytes.size() / block);
  // The primary tree's record of lost.txt: its extent, both byte orders, now 40,000.
  const size_t name = bytes.find("LOST.TXT;1");
  ASSERT_NE(std::string::npos, name);
  const size_t record = name - 33;
  for (int i = 0; i < 4; ++i) {
    bytes[record + 2 + i] = char((40000 >> (8 * i)) & 0xFF);
    bytes[record + 9 - i] = char((40000 >> (8 * i)) & 0xFF);
  }
  put("ms.iso", bytes);
  append_session();
  ASSERT_EQ(1u, notes_.size());
  EXPECT_EQ("The file \\lost.txt of the last session is damaged: its data is said to run to "
            "block 40001, past the image's end at block " + std::to_string(blocks) +
                "; the new session leaves it out.",
            notes_[0]);
  EXPECT_LE(builder_.GetImportedVolumeEnd(), blocks + 1);
  const command_result tar = run("bsdtar -tf " + img());
  EXPECT_EQ(0, tar.status) << tar.output;
  EXPECT_EQ(std::string::npos, tar.output.find("lost.txt")) << tar.output;
  EXPECT_EQ("kept\n", run("bsdtar -xOf " + img() + " kept.txt").output);
  EXPECT_EQ("added in session 2\n", run("bsdtar -xOf " + img() + " new.txt").output);
}

// Another builder's session may list a file in one of its trees only (genisoimage's -hide and
// -hide-joliet): after the append, both trees list every file either tree listed, with its
// data, whichever tree the import read first (the Rock Ridge one, or Joliet without Rock
// Ridge). Before, the files only the other tree listed were gone from the disc's listings.
TEST_F(EarlierSession, AFileOnlyOneTreeListsIsKeptInBoth) {
  write("one/both.txt", "in both\n");
  write("one/jonly.txt", "only in Joliet\n");
  write("one/ponly.txt", "only in the primary tree\n");
  write("one/sub/jsub.txt", "only in Joliet, below\n");
  write("one/jempty", "");
  // Each path, in one case, without an ISO name's version and closing dot.
  const auto listed = [&](const std::string& listing) {
    std::set<std::string> paths;
    for (size_t at = 0, end; at < listing.size(); at = end + 1) {
      end = listing.find('\n', at);
      if (end == std::string::npos) end = listing.size();
      std::string path = listing.substr(at, end - at);
      path = path.substr(0, path.find(';'));
      if (!path.empty() && path.back() == '.') path.pop_back();
      std::transform(path.begin(), path.end(), path.begin(), ::tolower);
      if (!path.empty()) paths.insert(path);
    }
    return paths;
  };
  const std::set<std::string> every = {"/both.txt", "/jempty",   "/jonly.txt", "/new.txt",
                                       "/ponly.txt", "/sub",     "/sub/jsub.txt"};
  for (const char* rock_ridge : {"-R ", ""}) {
    SCOPED_TRACE(*rock_ridge ? "with Rock Ridge" : "without Rock Ridge");
    builder_.Reset();
    ASSERT_EQ(0, run(std::string("genisoimage -quiet -J ") + rock_ridge +
                     "-hide jonly.txt -hide jsub.txt -hide jempty -hide-joliet ponly.txt -o " +
                     img() + " " + shell_quoted(host("one")))
                     .status);
    ASSERT_EQ(0u, listed(run("isoinfo -f -i " + img()).output).count("/jonly.txt"));
    ASSERT_EQ(0u, listed(run("isoinfo -J -f -i " + img()).output).count("/ponly.txt"));
    append_session();
    EXPECT_TRUE(notes_.empty()) << notes_.front();
    EXPECT_EQ(every, listed(run("isoinfo -f -i " + img()).output));
    EXPECT_EQ(every, listed(run("isoinfo -J -f -i " + img()).output));
    // Without Rock Ridge, the name of a file only the primary tree listed is its ISO name.
    EXPECT_EQ("only in Joliet, below\n", run("isoinfo -J -x '/sub/jsub.txt;1' -i " + img()).output);
    EXPECT_EQ("only in the primary tree\n",
              run("isoinfo -J -x '/" + std::string(*rock_ridge ? "ponly.txt" : "PONLY.TXT") +
                  ";1' -i " + img()).output);
    const std::string found = run_stdout("xorriso -indev " + img() + " -find / -type f").output;
    EXPECT_EQ(6u, listed(found).size()) << found;
    std::filesystem::remove(host("out.txt"));
    EXPECT_EQ("only in Joliet\n",
              run_stdout("xorriso -indev " + img() + " -osirrox on -extract_single /jonly.txt " +
                         shell_quoted(host("out.txt")) + " && cat " + shell_quoted(host("out.txt")))
                  .output);
  }
}

// What the import cannot keep as it was is named, never made an empty file: a moved folder
// whose "CL" record is lost stays where Rock Ridge moved it, the entry that replaced the
// record is named as not kept, and an item of an unknown kind is left out.
TEST_F(EarlierSession, WhatTheImportCannotKeepIsNamed) {
  make_tree(host("one"));
  ASSERT_EQ(0,
            run("genisoimage -quiet -R -J -o " + img() + " " + shell_quoted(host("one"))).status);
  std::string bytes = get("ms.iso");
  const size_t cl = bytes.find(std::string("CL\x0c\x01", 4));
  ASSERT_NE(std::string::npos, cl);
  bytes[cl] = 'X';
  // file.txt's mode, 0100640, both byte orders: made a kind no system has.
  const std::string mode("\xa0\x81\x00\x00\x00\x00\x81\xa0", 8);
  const size_t px = bytes.find("PX" + std::string("\x24\x01", 2) + mode);
  ASSERT_NE(std::string::npos, px);
  bytes[px + 5] = char(0xF1);
  bytes[px + 10] = char(0xF1);
  put("ms.iso", bytes);
  append_session();
  EXPECT_EQ((std::vector<std::string>{
                "The item \\file.txt of the last session is of a kind this import does not know "
                "(mode 0170640); the new session leaves it out.",
                "The item \\d\\l1\\l2\\l3\\l4\\l5\\l6\\l7 of the last session is recorded as a "
                "file but says it is a folder, and no record says where that folder lies; the "
                "new session leaves it out.",
                "The folder \\rr_moved\\l7 of the last session was moved there by Rock Ridge, "
                "and no record names its real place; the new session keeps it where it was "
                "moved to.",
                "Items of the last session carry Rock Ridge entries \"XL\" that this import does "
                "not keep (1 item: \\d\\l1\\l2\\l3\\l4\\l5\\l6\\l7); the new session writes "
                "them without these entries."}),
            notes_);
  const std::string tar = bsdtar_list();
  EXPECT_EQ("deep\n", run("bsdtar -xOf " + img() + " rr_moved/l7/l8/l9/deep.txt").output) << tar;
  EXPECT_EQ(std::string::npos, run("bsdtar -tf " + img()).output.find("\nfile.txt\n")) << tar;
  EXPECT_EQ(std::string::npos, tar.find(" d/l1/l2/l3/l4/l5/l6/l7\n")) << tar;
}

// A session written without Rock Ridge entries cannot hold a link, a pipe or a device: each
// is named and left out, never made an empty file.
TEST_F(EarlierSession, ASessionWithoutRockRidgeNamesWhatItCannotHold) {
  make_tree(host("one"));
  ASSERT_EQ(
      0,
      run("xorriso -as mkisofs -quiet -R -J -o " + img() + " " + shell_quoted(host("one"))).status);
  builder_.SetRockRidge(false);
  append_session();
  for (const char* name : {"link", "dirlink", "abslink", "fifo"})
    EXPECT_NE(notes_.end(),
              std::find(notes_.begin(), notes_.end(),
                        std::string("The item \\") + name +
                            " of the last session is a link, a pipe, a device or a socket, which "
                            "only Rock Ridge entries can hold, and the new session has none; the "
                            "new session leaves it out."))
        << name;
  const std::string listing = run("isoinfo -J -f -i " + img()).output;
  EXPECT_NE(std::string::npos, listing.find("/file.txt")) << listing;
  for (const char* name : {"/link", "/fifo", "/abslink"})
    EXPECT_EQ(std::string::npos, listing.find(std::string(name) + "\n")) << listing;
}

// Entries flipped anywhere in the directories and continuation areas of a Rock Ridge session
// (links, a moved folder, a device): every import ends, and a session built on what it took
// is laid out and written, with the sanitizers watching.
TEST_F(EarlierSession, RandomDamageToTheEntriesNeverHarmsTheImportOrTheNextSession) {
  make_tree(host("one"));
  ASSERT_EQ(0,
            run("genisoimage -quiet -R -J -o " + img() + " " + shell_quoted(host("one"))).status);
  const std::string good = get("ms.iso");
  // The directories and their continuation areas lie before the first file's data.
  const size_t metadata_end = good.find("hello\n");
  ASSERT_NE(std::string::npos, metadata_end);
  std::mt19937 random(115);
  for (int round = 0; round < 120; ++round) {
    std::string bytes = good;
    for (int flips = 1 + int(random() % 6); flips > 0; --flips)
      bytes[18 * block + random() % (metadata_end - 18 * block)] = char(random());
    put("bad.iso", bytes);
    CIsoImageBuilder next;
    prepare(next);
    CImportISOTrack importer;
    if (!importer.ImportFromFile(win("bad.iso"), &next, true)) continue;
    next.Layout(true);
    if (round % 4 == 0) build(next, "next.iso");
  }
}

// xorriso's zisofs files stay compressed, with their "ZF" entries: readers still give the
// source's bytes (before, they gave the compressed ones).
TEST_F(EarlierSession, ZisofsFilesStayZisofs) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of a compressible text\n";
  write("z/text.txt", text);
  ASSERT_EQ(0, run("xorriso -outdev " + img() + " -joliet on -map " + shell_quoted(host("z")) +
                   " / -set_filter_r --zisofs / -- -commit")
                   .status);
  append_session();
  EXPECT_TRUE(notes_.empty()) << notes_.front();
  EXPECT_TRUE(text == run("bsdtar -xOf " + img() + " text.txt").output);
  const std::string out = host("x.out");
  run("xorriso -indev " + img() + " -osirrox on -extract /text.txt " + shell_quoted(out));
  EXPECT_TRUE(text == get("x.out"));
  EXPECT_EQ("added in session 2\n", run("bsdtar -xOf " + img() + " new.txt").output);
}

// A file stamped 12:00:00 GMT keeps that moment when a later session is written in another
// time zone, whoever wrote the first: in its record's date (read here with Rock Ridge off)
// and in its "TF" entry. Before, the import read the date as the local time of the new
// session and dropped its offset.
TEST_F(EarlierSession, TimesKeepTheirMomentAcrossTimeZones) {
  write("t/noon.txt", "noon\n");
  const std::string noon_utc = "2020-01-01 12:00:00 UTC";
  ASSERT_EQ(0, run("touch -d '" + noon_utc + "' " + shell_quoted(host("t/noon.txt"))).status);
  constexpr int64_t noon = 1577880000;
  struct maker {
    const char* name;
    std::string command;  // empty: this builder
  };
  const std::string src = shell_quoted(host("t"));
  const std::vector<maker> makers = {
      {"this builder", ""},
      {"genisoimage", "TZ=UTC genisoimage -quiet -R -J -o " + img() + " " + src},
      {"xorriso", "TZ=UTC xorriso -as mkisofs -quiet -R -J -o " + img() + " " + src},
  };
  for (const maker& m : makers) {
    SCOPED_TRACE(m.name);
    builder_.Reset();
    if (m.command.empty()) {
      set_zone("UTC");
      ASSERT_TRUE(builder_.InsertFolder(win("t\\*.*"), "\\"));
      ASSERT_TRUE(build(builder_, "ms.iso"));
      builder_.Reset();
    } else {
      ASSERT_EQ(0, run(m.command).status);
    }
    set_zone("Asia/Tokyo");
    append_session();
    set_zone(nullptr);
    for (const std::string options : {"", "--options iso9660:!rockridge "}) {
      SCOPED_TRACE(options);
      const std::string into = host("x");
      std::filesystem::remove_all(into);
      std::filesystem::create_directories(into);
      run("bsdtar " + options + "-xf " + img() + " -C " + shell_quoted(into) + " noon.txt");
      struct stat st {};
      ASSERT_EQ(0, ::stat((into + "/noon.txt").c_str(), &st));
      EXPECT_EQ(noon, int64_t(st.st_mtime));
    }
    const std::string out = host("x.out");
    std::filesystem::remove(out);
    run("xorriso -indev " + img() + " -osirrox on -extract /noon.txt " + shell_quoted(out));
    struct stat st {};
    ASSERT_EQ(0, ::stat(out.c_str(), &st));
    EXPECT_EQ(noon, int64_t(st.st_mtime));
  }
}

// Session 1 holds files whose names need a continuation area; session 2 adds one file. An
// earlier file stays where it is when an 8.3 ISO name leaves its record room for all its
// entries (names of up to 160 bytes); only a longer one is written again, after the new
// area: bsdtar takes a continuation area only between the folder's records and its file's
// data, and an earlier session's data lies before any new area. Before, every such file was
// written again, and a session that added one small file wrote all of their data.
TEST_F(EarlierSession, EarlierFilesStayWhereTheyAreWhereverEveryReaderAllowsIt) {
  struct earlier_file {
    std::string name;
    bool stays;
  };
  const std::vector<earlier_file> files = {
      {std::string(141, 'n') + ".txt", true},   // 145 bytes
      {std::string(156, 'm') + ".txt", true},   // 160: the most a record holds
      {std::string(157, 'k') + ".txt", false},  // 161
      {std::string(251, 'w') + ".txt", false},  // 255
      {"short.txt", true},
  };
  constexpr size_t data_bytes = 512 * block;  // more than a session's fixed blocks
  auto bytes_of = [](const std::string& name) {
    std::string data(data_bytes, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(name[0] + i * 7 + i / 251);
    return data;
  };
  for (const earlier_file& file : files) write("one/" + file.name, bytes_of(file.name));
  ASSERT_TRUE(builder_.InsertFolder(win("one\\*.*"), "\\"));
  ASSERT_TRUE(build(builder_, "ms.iso"));
  builder_.Reset();
  // The earlier files written again from the image are as they were: nothing is reported of
  // them.
  struct reports : TrackStatusSink {
    void OnTrackStatus(int32_t code, const track_status_record& record) override {
      if (code == track_item_unreadable || code == track_item_changed)
        texts.push_back(record.current_item + ": " + record.reason);
    }
    std::vector<std::string> texts;
  } seen;
  builder_.SetStatusSink(&seen);
  append_session();
  builder_.SetStatusSink(nullptr);
  EXPECT_TRUE(seen.texts.empty()) << seen.texts.front();
  size_t written_again = 0;
  for (const earlier_file& file : files) {
    const CIsoFile* entry = builder_.FindFile("\\" + file.name);
    ASSERT_NE(nullptr, entry) << file.name;
    EXPECT_EQ(file.stays, entry->extent == entry->earlier_extent) << file.name;
    if (!file.stays) written_again += data_bytes;
  }
  // The new session holds its folders and fixed blocks, the new file and the files written
  // again.
  EXPECT_LT(std::filesystem::file_size(image("session.part")), written_again + data_bytes);

  const command_result tar = run("bsdtar -tf " + img());
  EXPECT_EQ(0, tar.status) << tar.output;
  const std::string found = run_stdout("xorriso -indev " + img() + " -find / -type f").output;
  const std::string info = run("isoinfo -R -f -i " + img()).output;
  const std::string seven_out = host("7z");
  const command_result seven = run("7z x -y -o" + shell_quoted(seven_out) + " " + img());
  EXPECT_EQ(0, seven.status) << seven.output;
  std::vector<std::string> seven_files;
  for (const auto& item : std::filesystem::directory_iterator(seven_out))
    seven_files.push_back(get("7z/" + item.path().filename().string()));
  for (const earlier_file& file : files) {
    SCOPED_TRACE(file.name);
    EXPECT_NE(std::string::npos, tar.output.find(file.name + "\n")) << tar.output;
    EXPECT_NE(std::string::npos, found.find("'/" + file.name + "'")) << found;
    EXPECT_NE(std::string::npos, info.find("/" + file.name + "\n")) << info;
    const std::string data = bytes_of(file.name);
    EXPECT_TRUE(data == run("bsdtar -xOf " + img() + " " + shell_quoted(file.name)).output);
    const std::string out = host("x.out");
    std::filesystem::remove(out);
    run("xorriso -indev " + img() + " -osirrox on -extract " + shell_quoted("/" + file.name) + " " +
        shell_quoted(out));
    EXPECT_TRUE(data == get("x.out"));
    // 7z reads the Joliet tree, whose names are cut to 64 characters.
    EXPECT_NE(seven_files.end(), std::find(seven_files.begin(), seven_files.end(), data));
  }
  EXPECT_EQ("added in session 2\n", run("bsdtar -xOf " + img() + " new.txt").output);
}

}  // namespace
}  // namespace qr::disc::testing
