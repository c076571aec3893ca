// Trees that are hard to put on a disc: special files, names whose bytes are not UTF-8, long
// names that share their beginning, and many names that share their first ISO characters.
// Each image is checked with the outside readers and imported again.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "disc/disc_codes.h"
#include "disc/import_iso_track.h"
#include "disc/iso_image_builder.h"
#include "disc/tests/image_fixture.h"
#include "platform/fs/name_mapping.h"

namespace qr::disc::testing {
namespace {

// Every item the stream reported, by its status code.
struct status_log : TrackStatusSink {
  void OnTrackStatus(int32_t code, const track_status_record& record) override {
    items[code].insert(record.current_item);
  }
  std::map<int32_t, std::set<std::string>> items;
};

class AwkwardTree : public image_test {
 protected:
  void SetUp() override {
    image_test::SetUp();
    prepare(builder_);
    builder_.SetStatusSink(&log_);
  }
  // The builder's key of a file whose Linux name is `linux_name` below the root.
  static std::string key_of(const std::string& linux_name) {
    return "\\" + fs::to_utf8(fs::windows_name(linux_name));
  }

  CIsoImageBuilder builder_;
  status_log log_;
};

TEST_F(AwkwardTree, SpecialFilesAreSkippedAsUnreadableWithoutWaiting) {
  write("src/a.txt", "regular a\n");
  write("src/b.bin", std::string(5000, 'b'));
  write("src/moved.txt", "becomes a folder\n");
  ASSERT_EQ(0, ::mkfifo(host("src/pipe").c_str(), 0600));
  std::vector<std::string> special = {"pipe"};
  const std::string socket_path = host("src/sock");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (socket_path.size() < sizeof address.sun_path) {
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      special.push_back("sock");
  }
  // A device node needs root (as CI runs); /dev/null's numbers, so reading it would be harmless.
  if (::mknod(host("src/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
    special.push_back("null");
  ASSERT_TRUE(builder_.InsertFolder(win("src\\*.*"), "\\"));
  // Between the insert and the write a file is replaced by a folder.
  std::filesystem::remove(host("src/moved.txt"));
  std::filesystem::create_directory(host("src/moved.txt"));
  ASSERT_TRUE(build(builder_, "special.iso"));
  ::close(sock);

  special.push_back("moved.txt");
  for (const std::string& name : special) {
    EXPECT_EQ(1u, log_.items[track_item_unreadable].count(win("src\\" + name))) << name;
    EXPECT_EQ(0u, log_.items[track_item_started].count(win("src\\" + name))) << name;
  }
  const std::string img = shell_quoted(image("special.iso"));
  for (const std::string name : {"a.txt", "b.bin"}) {
    EXPECT_EQ(1u, log_.items[track_item_started].count(win("src\\" + name))) << name;
    const command_result r = run("bsdtar -xOf " + img + " " + name);
    EXPECT_EQ(0, r.status) << name;
    EXPECT_TRUE(r.output == get("src/" + name)) << name;
  }
}

TEST_F(AwkwardTree, UndecodableNameReachesTheImageWithItsData) {
  const std::string name = "bad\377\376.bin";
  const std::string bytes(3000, 'q');
  write("src/" + name, bytes);
  ASSERT_TRUE(builder_.InsertFolder(win("src\\*.*"), "\\"));
  const CIsoFile* file = builder_.FindFile(key_of(name));
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(bytes.size(), file->size);
  // Joliet readers decode the name as UCS-2: each byte that is not UTF-8 shows as U+FFFD
  // (the Rock Ridge name keeps the bytes).
  EXPECT_EQ(u"bad\uFFFD\uFFFD.bin", file->joliet_name);
  ASSERT_TRUE(build(builder_, "bad.iso"));
  EXPECT_EQ(1u, log_.items[track_item_started].count(win("src\\") + key_of(name).substr(1)));
  EXPECT_TRUE(log_.items[track_item_unreadable].empty());
  const std::string img = get("bad.iso");
  EXPECT_TRUE(img.substr(size_t(file->extent) * 2048, bytes.size()) == bytes);
  // bsdtar, isoinfo -R and xorriso read the name's own bytes from the Rock Ridge entries;
  // 7z lists it through the Joliet tree, isoinfo without -R through the ISO tree.
  const std::string iso = shell_quoted(image("bad.iso"));
  const command_result tar = run("bsdtar -tf " + iso);
  EXPECT_NE(std::string::npos, tar.output.find("bad\\377\\376.bin\n")) << tar.output;
  const std::string out = host("out");
  std::filesystem::create_directories(out);
  ASSERT_EQ(0, run("cd " + shell_quoted(out) + " && bsdtar -xf " + iso).status);
  EXPECT_TRUE(get("out/" + name) == bytes);
  const command_result rock = run("isoinfo -R -l -i " + iso);
  EXPECT_NE(std::string::npos, rock.output.find("  " + name + " \n")) << rock.output;
  const command_result xorriso = run_stdout("xorriso -indev " + iso + " -ls /");
  EXPECT_NE(std::string::npos, xorriso.output.find("'" + name + "'")) << xorriso.output;
  const command_result listing = run("7z l " + iso);
  EXPECT_NE(std::string::npos, listing.output.find(".bin")) << listing.output;
  EXPECT_NE(std::string::npos, run("isoinfo -l -i " + iso).output.find("BAD__.BIN;1"));
  // An import of the image gives back the same key, so a later session keeps it.
  CIsoImageBuilder again;
  CImportISOTrack importer;
  ASSERT_TRUE(importer.ImportFromFile(win("bad.iso"), &again, true)) << importer.LastError();
  EXPECT_TRUE(again.HasFile(key_of(name)));
}

TEST_F(AwkwardTree, LongNamesSharingTheirFirst64UnitsStayApartEvenAfterAnImport) {
  const std::string prefix(70, 'p');
  write("src/" + prefix + " one.txt", "first\n");
  write("src/" + prefix + " two.txt", "second\n");
  ASSERT_TRUE(builder_.InsertFolder(win("src\\*.*"), "\\"));
  ASSERT_TRUE(build(builder_, "long.iso"));
  const CIsoFile* one = builder_.FindFile("\\" + prefix + " one.txt");
  const CIsoFile* two = builder_.FindFile("\\" + prefix + " two.txt");
  ASSERT_TRUE(one && two);
  EXPECT_NE(one->joliet_name, two->joliet_name);
  EXPECT_EQ(64u, two->joliet_name.size());
  const std::string img = shell_quoted(image("long.iso"));
  for (const std::string& tool : {std::string("7z x -y -o"), std::string("bsdtar -xf ")}) {
    SCOPED_TRACE(tool);
    const std::string out = host("out");
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::string line = tool.rfind("7z", 0) == 0
                                 ? tool + shell_quoted(out) + " " + img
                                 : "cd " + shell_quoted(out) + " && " + tool + img;
    ASSERT_EQ(0, run(line).status) << line;
    std::set<std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(out))
      contents.insert(get("out/" + entry.path().filename().string()));
    EXPECT_EQ((std::set<std::string>{"first\n", "second\n"}), contents);
  }
  // A second session built on an import of the first still lists both.
  CIsoImageBuilder next;
  prepare(next);
  CImportISOTrack importer;
  ASSERT_TRUE(importer.ImportFromFile(win("long.iso"), &next, true)) << importer.FailureText();
  EXPECT_EQ(2u, next.Counters().m_dwFileCount);
  std::set<std::u16string> names;
  for (const CIsoEntry* child : next.Root().children()) names.insert(child->joliet_name);
  EXPECT_EQ(2u, names.size());
}

// More names sharing their first 64 units, and their first 28 ISO characters, than the
// suffixes _1 to _32765 can tell apart: the files of an earlier session take those, and the
// files written now come after them. Each keeps a name of its own in both trees, every reader
// extracts every file, the new ones with their data, and an import of the disc takes them
// all, with the names they were written with, for the next session.
TEST_F(AwkwardTree, MoreNamesSharingTheirFirst64UnitsThanTheOldSuffixesAllowStayApart) {
  constexpr int count = 33000;
  constexpr int written = 40;  // the last ones, files of this session
  const std::string prefix(70, 'p');
  auto name = [&](int i) { return prefix + std::to_string(i) + ".txt"; };
  for (int i = 0; i < count - written; ++i)
    ASSERT_TRUE(builder_.AddImportedFile("\\" + name(i), 0, 0, 0, false));
  for (int i = count - written; i < count; ++i) write("many/" + name(i), std::to_string(i));
  ASSERT_TRUE(builder_.InsertFolder(win("many\\*.*"), "\\"));
  ASSERT_EQ(uint32_t(count), builder_.Counters().m_dwFileCount);
  std::set<std::u16string> joliet;
  std::set<std::string> iso;
  for (const CIsoEntry* child : builder_.Root().children()) {
    EXPECT_LE(child->joliet_name.size(), 64u);
    joliet.insert(child->joliet_name);
    iso.insert(child->iso_name);
  }
  EXPECT_EQ(size_t(count), joliet.size());
  EXPECT_EQ(size_t(count), iso.size());
  EXPECT_EQ(prefix.substr(0, 54) + "_32999.txt", to_utf8(builder_.FindFile("\\" + name(32999))->joliet_name));
  ASSERT_TRUE(build(builder_, "many.iso"));
  const std::string img = shell_quoted(image("many.iso"));
  auto distinct_lines = [](const std::string& text, const std::string& start) {
    std::set<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      if (text.compare(at, start.size(), start) == 0) lines.insert(text.substr(at, end - at));
    }
    return lines.size();
  };
  // The Joliet tree, the plain ISO tree and the Rock Ridge names each list every file.
  EXPECT_EQ(size_t(count), distinct_lines(run("isoinfo -J -f -i " + img).output, "/"));
  EXPECT_EQ(size_t(count), distinct_lines(run("isoinfo -f -i " + img).output, "/"));
  EXPECT_EQ(size_t(count),
            distinct_lines(run_stdout("xorriso -indev " + img + " -find / -type f").output, "'/"));
  // 7z extracts through the Joliet tree, bsdtar through the Rock Ridge names.
  for (const std::string& tool : {std::string("7z"), std::string("bsdtar")}) {
    SCOPED_TRACE(tool);
    const std::string out = host("out");
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::string line = tool == "7z" ? "7z x -y -o" + shell_quoted(out) + " " + img
                                          : "cd " + shell_quoted(out) + " && bsdtar -xf " + img;
    ASSERT_EQ(0, run(line).status) << line;
    size_t files = 0, empty = 0;
    std::set<std::string> data;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      ++files;
      if (entry.file_size() == 0)
        ++empty;
      else
        data.insert(get("out/" + entry.path().filename().string()));
    }
    EXPECT_EQ(size_t(count), files);
    EXPECT_EQ(size_t(count - written), empty);
    std::set<std::string> expected;
    for (int i = count - written; i < count; ++i) expected.insert(std::to_string(i));
    EXPECT_EQ(expected, data);
  }
  CIsoImageBuilder next;
  prepare(next);
  CImportISOTrack importer;
  ASSERT_TRUE(importer.ImportFromFile(win("many.iso"), &next, true)) << importer.FailureText();
  EXPECT_EQ(uint32_t(count), next.Counters().m_dwFileCount);
  std::set<std::u16string> imported;
  for (const CIsoEntry* child : next.Root().children()) imported.insert(child->joliet_name);
  EXPECT_TRUE(imported == joliet);
}

// Names too long for their directory record go on in continuation areas, which fill more than
// one block here; readers of the Rock Ridge entries see every name whole, and the import of
// the image, which reads no such entries, still takes every file.
TEST_F(AwkwardTree, NamesLongerThanTheirRecordsHoldReadBackWhole) {
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back(std::to_string(i) + std::string(236, 'L') + ".txt");
  const std::string folder(200, 'F');
  for (const std::string& n : names) write("src/" + n, "file " + n.substr(0, 2));
  write("src/" + folder + "/inner.txt", "inner");
  ASSERT_TRUE(builder_.InsertFolder(win("src\\*.*"), "\\"));
  ASSERT_TRUE(build(builder_, "longer.iso"));
  EXPECT_EQ(2u, builder_.Root().iso.continuation_blocks);
  const std::string iso = shell_quoted(image("longer.iso"));
  const std::string out = host("out");
  std::filesystem::create_directories(out);
  ASSERT_EQ(0, run("cd " + shell_quoted(out) + " && bsdtar -xf " + iso).status);
  for (const std::string& n : names) EXPECT_EQ("file " + n.substr(0, 2), get("out/" + n)) << n;
  EXPECT_EQ("inner", get("out/" + folder + "/inner.txt"));
  const std::string rock = run("isoinfo -R -l -i " + iso).output;
  const std::string xorriso = run_stdout("xorriso -indev " + iso + " -ls /").output;
  for (const std::string& n : names) {
    EXPECT_NE(std::string::npos, rock.find("  " + n + " \n")) << n;
    EXPECT_NE(std::string::npos, xorriso.find("'" + n + "'")) << n;
  }
  EXPECT_NE(std::string::npos, rock.find("Directory listing of /" + folder + "/\n")) << rock;
  CIsoImageBuilder again;
  prepare(again);
  CImportISOTrack importer;
  ASSERT_TRUE(importer.ImportFromFile(win("longer.iso"), &again, true)) << importer.FailureText();
  EXPECT_EQ(21u, again.Counters().m_dwFileCount);
}

TEST_F(AwkwardTree, NamesSharingTheirFirstIsoCharactersTakeTheLowestFreeSuffix) {
  const std::string shared(30, 's');
  for (int i = 0; i < 5; ++i) write("src/" + shared + std::to_string(i) + ".dat", "x");
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(builder_.InsertItem(win("src\\" + shared + std::to_string(i) + ".dat"),
                                    "\\" + shared + std::to_string(i) + ".dat"));
  const std::string base(28, 'S');
  auto iso_of = [&](int i) { return builder_.FindFile("\\" + shared + std::to_string(i) + ".dat")->iso_name; };
  EXPECT_EQ(base + ".DAT", iso_of(0));
  EXPECT_EQ(base.substr(0, 26) + "_4.DAT", iso_of(4));
  // A freed suffix is given again: the next name takes _2, not _5.
  ASSERT_TRUE(builder_.RemoveItem("\\" + shared + "2.dat"));
  write("src/" + shared + "9.dat", "x");
  ASSERT_TRUE(builder_.InsertItem(win("src\\" + shared + "9.dat"), "\\" + shared + "9.dat"));
  EXPECT_EQ(base.substr(0, 26) + "_2.DAT", iso_of(9));
  // A rename lets its old name go and takes a new one.
  ASSERT_TRUE(builder_.RenameFile("\\" + shared + "0.dat", "zz.dat"));
  ASSERT_TRUE(builder_.InsertItem(win("src\\" + shared + "9.dat"), "\\" + shared + "x.dat"));
  EXPECT_EQ(base + ".DAT", builder_.FindFile("\\" + shared + "x.dat")->iso_name);
}

}  // namespace
}  // namespace qr::disc::testing
