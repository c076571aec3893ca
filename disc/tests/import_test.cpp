// Multisession import: a new session built on an imported one carries the earlier files; a
// damaged or hostile image fails cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <filesystem>

#include "disc/disc_bytes.h"
#include "disc/disc_codes.h"
#include "disc/import_iso_track.h"
#include "disc/iso_format.h"
#include "disc/iso_image_builder.h"
#include "disc/local_stamp.h"
#include "disc/tests/image_fixture.h"

namespace qr::disc::testing {
namespace {

constexpr size_t block = 2048;

class Multisession : public image_test {
 protected:
  void SetUp() override {
    image_test::SetUp();
    write("one/first.txt", "first session\n");
    write("one/Docs/report.doc", std::string(70000, 'r'));
    write("one/empty folder/.keep", "");
    write("two/second.txt", "second session\n");
    write("two/Docs/notes.txt", "notes\n");
    write("three/third.txt", "third session\n");
    prepare(builder_);
  }

  // Builds session 1 into "ms.iso".
  void first_session() {
    ASSERT_TRUE(builder_.InsertFolder(win("one\\*.*"), "\\"));
    ASSERT_TRUE(build(builder_, "ms.iso"));
  }

  // Imports the last session (at `start`) and appends a new one with `folder`'s files at the
  // end of "ms.iso", as a drive appends a session to an open disc. Returns its start.
  uint32_t append_session(uint32_t start, const std::string& folder) {
    CImportISOTrack importer;
    EXPECT_TRUE(importer.ImportFromFile(win("ms.iso"), &builder_, true, start))
        << importer.LastError();
    EXPECT_EQ(import_running, importer.LastError());
    const uint32_t next = uint32_t(std::filesystem::file_size(image("ms.iso")) / block);
    EXPECT_TRUE(builder_.InsertFolder(win(folder + "\\*.*"), "\\"));
    builder_.SetInitialLBA(next);
    EXPECT_TRUE(build(builder_, "session.part"));
    std::string all = get("ms.iso") + get("session.part");
    put("ms.iso", all);
    return next;
  }

  std::string listing(uint32_t start) {
    return run("isoinfo -J -l -T " + std::to_string(start) + " -i " +
               shell_quoted(image("ms.iso")))
        .output;
  }

  CIsoImageBuilder builder_;
};

TEST_F(Multisession, LaterSessionsCarryTheEarlierFiles) {
  first_session();
  const uint32_t second = append_session(0, "two");
  const uint32_t third = append_session(second, "three");
  const std::string img = shell_quoted(image("ms.iso"));

  const std::string list2 = listing(second);
  for (const char* name : {"first.txt;1", "report.doc;1", "second.txt;1", "notes.txt;1",
                           "/empty folder/"})
    EXPECT_NE(std::string::npos, list2.find(name)) << name << "\n" << list2;
  EXPECT_EQ(std::string::npos, list2.find("third.txt"));
  const std::string list3 = listing(third);
  for (const char* name : {"first.txt;1", "report.doc;1", "second.txt;1", "notes.txt;1",
                           "third.txt;1", "/empty folder/"})
    EXPECT_NE(std::string::npos, list3.find(name)) << name << "\n" << list3;

  // The old files of the third session still point at the first session's data.
  for (const auto& [path, source] :
       {std::pair<std::string, std::string>{"/first.txt;1", "one/first.txt"},
        {"/Docs/report.doc;1", "one/Docs/report.doc"},
        {"/Docs/notes.txt;1", "two/Docs/notes.txt"},
        {"/third.txt;1", "three/third.txt"}}) {
    const std::string bytes =
        extract_joliet("ms.iso", path, "-T " + std::to_string(third));
    EXPECT_TRUE(bytes == get(source)) << path << ": " << bytes.size();
  }

  const command_result found = run("xorriso -load sbsector " + std::to_string(third) +
                                   " -indev " + img + " -find / 2>&1");
  EXPECT_EQ(0, found.status) << found.output;
  for (const char* name : {"'/first.txt'", "'/Docs/report.doc'", "'/second.txt'",
                           "'/Docs/notes.txt'", "'/third.txt'", "'/empty folder'"})
    EXPECT_NE(std::string::npos, found.output.find(name)) << name << "\n" << found.output;

  // The descriptors hold the absolute end, so each session's size reaches past the earlier.
  const std::string info = run("isoinfo -d -T " + std::to_string(third) + " -i " + img).output;
  EXPECT_NE(std::string::npos,
            info.find("Volume size is: " +
                      std::to_string(third + builder_.Counters().m_dwPVVolumeSpaceSize)))
      << info;
}

// Session 2 writes the folder of session 1 again: every file keeps its own name, once, with
// the new data, in the Rock Ridge names and in the Joliet tree, however long its name, its
// extension, or whatever characters ISO and Joliet names refuse.
TEST_F(Multisession, AFolderWrittenAgainKeepsEachFileOnceUnderItsOwnName) {
  const std::vector<std::string> names = {
      std::string(100, 'n') + ".txt", "semi;colon.txt", "a." + std::string(70, 'e'),
      "b." + std::string(70, 'e'), "Back\\slash.txt", "plain.txt"};
  for (const std::string& name : names) write("same/" + name, "old " + name);
  ASSERT_TRUE(builder_.InsertFolder(win("same\\*.*"), "\\"));
  ASSERT_TRUE(build(builder_, "ms.iso"));
  for (const std::string& name : names) write("same/" + name, "new " + name);
  const uint32_t second = append_session(0, "same");
  EXPECT_EQ(names.size(), builder_.Counters().m_dwFileCount);
  const std::string img = shell_quoted(image("ms.iso"));
  const std::string at = " -load sbsector " + std::to_string(second) + " -indev " + img;
  const std::string found = run_stdout("xorriso" + at + " -find / -type f").output;
  EXPECT_EQ(names.size(), size_t(std::count(found.begin(), found.end(), '\n'))) << found;
  for (const std::string& name : names) {
    EXPECT_NE(std::string::npos, found.find("'/" + name + "'")) << name << "\n" << found;
    const std::string out = host("x.out");
    run("xorriso" + at + " -osirrox on -extract " + shell_quoted("/" + name) + " " +
        shell_quoted(out));
    EXPECT_EQ("new " + name, get("x.out")) << name;
    std::filesystem::remove(out);
  }
  const std::string joliet =
      run("isoinfo -J -f -T " + std::to_string(second) + " -i " + img).output;
  EXPECT_EQ(names.size(), size_t(std::count(joliet.begin(), joliet.end(), '\n'))) << joliet;
  EXPECT_EQ(std::string::npos, joliet.find("_1")) << joliet;
}

TEST_F(Multisession, ImportedVolumeEndLiesPastEverythingImported) {
  first_session();
  const uint32_t second = append_session(0, "two");
  CIsoImageBuilder reader;
  prepare(reader);
  CImportISOTrack importer;
  ASSERT_TRUE(importer.ImportFromFile(win("ms.iso"), &reader, true, second));
  const CIsoFile* notes = reader.FindFile("\\Docs\\notes.txt");
  ASSERT_NE(nullptr, notes);
  EXPECT_TRUE(notes->imported);
  EXPECT_GT(reader.GetImportedVolumeEnd(), notes->extent + notes->blocks);
  EXPECT_GE(reader.GetImportedVolumeEnd(), second + builder_.Counters().m_dwPVVolumeSpaceSize);
  // The head buffer holds the disc's first blocks: session 1's descriptor at block 16.
  const uint8_t* head = reader.GetHeadBuffer().data();
  EXPECT_EQ(0, std::memcmp(head + 16 * block + 1, "CD001", 5));
  EXPECT_EQ(get("ms.iso").substr(0, 32 * block),
            std::string(reinterpret_cast<const char*>(head), 32 * block));
}

// Media without sessions (DVD+RW) grow in place: the new session's descriptors are written
// over the disc's first blocks from the head buffer, and the disc reads as one volume.
TEST_F(Multisession, HeadBlocksOverwrittenMakeTheNewSessionTheVolume) {
  first_session();
  append_session(0, "two");
  std::string grown = get("ms.iso");
  const auto* head = reinterpret_cast<const char*>(builder_.GetHeadBuffer().data());
  grown.replace(0, 32 * block, head, 32 * block);
  put("ms.iso", grown);
  const std::string list = listing(0);
  for (const char* name : {"first.txt;1", "report.doc;1", "second.txt;1", "notes.txt;1"})
    EXPECT_NE(std::string::npos, list.find(name)) << name << "\n" << list;
  CIsoImageBuilder reader;
  CImportISOTrack importer;
  ASSERT_TRUE(importer.ImportFromFile(win("ms.iso"), &reader, true));
  EXPECT_TRUE(reader.HasFile("\\second.txt"));
  EXPECT_TRUE(reader.HasFile("\\Docs\\report.doc"));
  EXPECT_EQ(get("two/second.txt"), extract_joliet("ms.iso", "/second.txt;1"));
}

TEST_F(Multisession, NewFileOverAnImportedOneReplacesIt) {
  first_session();
  CImportISOTrack importer;
  ASSERT_TRUE(importer.ImportFromFile(win("ms.iso"), &builder_, true));
  write("new/first.txt", "replaced\n");
  EXPECT_TRUE(builder_.InsertItem(win("new\\first.txt"), "\\first.txt"));
  EXPECT_FALSE(builder_.FindFile("\\first.txt")->imported);
  EXPECT_FALSE(builder_.InsertItem(win("new\\first.txt"), "\\first.txt"));
}

// Whatever the builder writes an import takes again: here a folder path of 1,220 bytes in
// either tree (the longest this import took was 1,024). A disc that it still refuses says
// why (HostileImage).
TEST_F(Multisession, DeepTreesImportAgain) {
  std::string deep;
  for (int i = 0; i < 20; ++i) deep += "\\" + std::string(60, char('a' + i));
  ASSERT_TRUE(builder_.InsertItem(win("one\\first.txt"), deep + "\\first.txt"));
  ASSERT_TRUE(build(builder_, "deep.iso"));
  std::string tar_path = deep.substr(1) + "/first.txt";
  std::replace(tar_path.begin(), tar_path.end(), '\\', '/');
  EXPECT_EQ("first session\n",
            run("bsdtar -xOf " + shell_quoted(image("deep.iso")) + " " + tar_path).output);
  CImportISOTrack importer;
  ASSERT_TRUE(importer.ImportFromFile(win("deep.iso"), &builder_, true)) << importer.FailureText();
  EXPECT_TRUE(builder_.HasFile(deep + "\\first.txt"));
}

// A drive that reads from an image held in memory.
class memory_drive : public ImportDrive {
 public:
  explicit memory_drive(std::string bytes) : bytes_(std::move(bytes)) {}
  bool WaitForDriveReady(int) override { return true; }
  bool ReadDiscInfo() override {
    ++disc_info_reads;
    return true;
  }
  bool ReadData(uint32_t address, uint32_t blocks, uint8_t* buffer, size_t bytes) override {
    const size_t offset = size_t(address) * block;
    const size_t n = size_t(blocks) * block;
    if (n > bytes || offset + n > bytes_.size()) return false;
    std::memcpy(buffer, bytes_.data() + offset, n);
    return true;
  }
  int disc_info_reads = 0;

 private:
  std::string bytes_;
};

TEST_F(Multisession, DriveImportReadsTheSessionItIsGiven) {
  first_session();
  const uint32_t second = append_session(0, "two");
  memory_drive drive(get("ms.iso"));
  CIsoImageBuilder reader;
  CImportISOTrack importer;
  ASSERT_TRUE(importer.ImportFromDisc(&drive, second, &reader, true));
  EXPECT_EQ(2, drive.disc_info_reads);
  EXPECT_TRUE(reader.HasFile("\\second.txt"));
  EXPECT_TRUE(reader.HasFile("\\first.txt"));
  EXPECT_FALSE(importer.ImportFromDisc(nullptr, 0, &reader, true));
  EXPECT_EQ(import_bad_arguments, importer.LastError());
  memory_drive short_drive(get("ms.iso").substr(0, 20 * block));
  EXPECT_FALSE(importer.ImportFromDisc(&short_drive, 0, &reader, true));
  EXPECT_EQ(import_drive_read, importer.LastError());
}

// Images with one thing broken, each imported with the sanitizers watching.
class HostileImage : public image_test {
 protected:
  void SetUp() override {
    image_test::SetUp();
    write("src/a.txt", "a");
    write("src/PARTA.BIN", std::string(4096, 'x'));
    write("src/PARTB.BIN", std::string(100, 'y'));
    write("src/Sub/b.txt", "b");
    CIsoImageBuilder builder;
    prepare(builder);
    // Damage to the ISO records is read through their ISO names: no Rock Ridge names here.
    builder.SetRockRidge(false);
    ASSERT_TRUE(builder.InsertFolder(win("src\\*.*"), "\\"));
    ASSERT_TRUE(build(builder, "good.iso"));
    counters_ = builder.Counters();
    iso_root_ = builder.Root().iso.extent;
    joliet_root_ = builder.Root().joliet.extent;
    bytes_ = get("good.iso");
  }

 public:
  // Imports `bytes` written as an image; the error when it fails, import_running otherwise.
  eImportError import(const std::string& bytes, bool joliet, CIsoImageBuilder* into = nullptr) {
    put("bad.iso", bytes);
    CIsoImageBuilder scratch;
    CImportISOTrack importer;
    const bool ok = importer.ImportFromFile(win("bad.iso"), into ? into : &scratch, joliet);
    EXPECT_EQ(ok, importer.LastError() == import_running);
    failure_ = importer.FailureText();
    return importer.LastError();
  }
  uint8_t* at(std::string& bytes, size_t block_index, size_t offset) {
    return reinterpret_cast<uint8_t*>(bytes.data()) + block_index * block + offset;
  }
  // The offset of the record named `name` in the ISO root directory.
  size_t iso_record(const std::string& name) {
    const size_t start = size_t(iso_root_) * block;
    const size_t found = bytes_.find(name, start);
    EXPECT_NE(std::string::npos, found) << name;
    return found - iso::dr::name - start;
  }

  iso_counters counters_;
  std::string failure_;  // of the last import
  uint32_t iso_root_ = 0;
  uint32_t joliet_root_ = 0;
  std::string bytes_;
};

TEST_F(HostileImage, EachDamageFailsWithItsReason) {
  struct damage {
    const char* what;
    std::function<void(HostileImage&, std::string&)> apply;
    bool joliet;
    eImportError expected;
  };
  const std::vector<damage> cases = {
      {"no CD001", [](HostileImage& t, std::string& b) { *t.at(b, 16, 1) = 'X'; }, true,
       import_not_iso},
      {"no Joliet descriptor",
       [](HostileImage& t, std::string& b) { *t.at(b, 17, 0) = iso::descriptor_terminator; },
       true, import_no_descriptor},
      {"block size 512",
       [](HostileImage& t, std::string& b) { write_both16(t.at(b, 17, 128), 512); }, true,
       import_malformed},
      {"no path table",
       [](HostileImage& t, std::string& b) { write_both32(t.at(b, 17, 132), 0); }, true,
       import_no_path_table},
      {"huge path table",
       [](HostileImage& t, std::string& b) { write_both32(t.at(b, 17, 132), 0x7FFFFFF0); }, true,
       import_malformed},
      {"path table past the end",
       [](HostileImage& t, std::string& b) { write_be32(t.at(b, 17, 148), 0x00FFFFFF); }, true,
       import_short_read},
      {"parent number ahead",
       [](HostileImage& t, std::string& b) {
         write_be16(t.at(b, t.counters_.m_dwSVMPathTableLBA, 10 + 6), 9);
       },
       true, import_malformed},
      {"path record overruns the table",
       [](HostileImage& t, std::string& b) {
         *t.at(b, t.counters_.m_dwSVMPathTableLBA, 10) = 200;
       },
       true, import_malformed},
      {"folder named ..",
       [](HostileImage& t, std::string& b) {
         uint8_t* r = t.at(b, t.counters_.m_dwPVMPathTableLBA, 10);
         r[0] = 2;
         r[8] = '.';
         r[9] = '.';
       },
       false, import_malformed},
      {"short directory record",
       [](HostileImage& t, std::string& b) { *t.at(b, t.iso_root_, t.iso_record("A.TXT;1")) = 20; }, false,
       import_directory_failed},
      {"name longer than its record",
       [](HostileImage& t, std::string& b) {
         *t.at(b, t.iso_root_, t.iso_record("A.TXT;1") + iso::dr::name_length) = 200;
       }, false,
       import_directory_failed},
      {"name with a separator",
       [](HostileImage& t, std::string& b) {
         *t.at(b, t.iso_root_, t.iso_record("A.TXT;1") + iso::dr::name + 1) = '\\';
       },
       false, import_directory_failed},
      {"endless directory",
       [](HostileImage& t, std::string& b) { write_both32(t.at(b, t.iso_root_, 10), 0xFFFFF800); },
       false, import_directory_failed},
      {"cut short", [](HostileImage&, std::string& b) { b.resize(17 * block + 100); }, true,
       import_short_read},
  };
  for (const damage& d : cases) {
    std::string bytes = bytes_;
    d.apply(*this, bytes);
    EXPECT_EQ(d.expected, import(bytes, d.joliet)) << d.what;
    // The refusal says what and why, so a disc that takes no further session says so.
    EXPECT_NE(std::string::npos, failure_.find("last session") + failure_.find("disc"))
        << d.what << ": " << failure_;
    EXPECT_GT(failure_.size(), 30u) << d.what << ": " << failure_;
  }
  EXPECT_EQ(import_running, import(bytes_, true));
  EXPECT_EQ(import_running, import(bytes_, false));
}

// Path table records that point several folders at one directory would list its files again
// under each of them; an image that names more folders than it has blocks cannot be genuine.
TEST_F(HostileImage, FoldersThatShareBlocksAreRefused) {
  const uint32_t sub = read_be32(at(bytes_, counters_.m_dwPVMPathTableLBA, 10 + 2));
  // Rock Ridge may put a block of the root's own between the root's records and SUB's.
  ASSERT_GT(sub, iso_root_) << "the folder SUB lies after the root directory";
  const uint32_t into_sub = sub - iso_root_ + 1;  // a root length that reaches SUB's block
  struct sharing {
    const char* what;
    uint32_t folders;  // path table records after the root's, each on the root's extent
    size_t pad_blocks;  // zero blocks added to the image
    uint32_t root_blocks;  // the root directory's length in blocks
    eImportError expected;
  };
  const sharing cases[] = {
      {"SUB on the root's extent", 1, 0, 1, import_directory_failed},
      {"4,000 folders on the root's extent", 4000, 4100, 1, import_directory_failed},
      {"4,000 folders in a small image", 4000, 0, 1, import_malformed},
      {"the root directory running into SUB's", 0, 0, into_sub, import_directory_failed},
  };
  for (const sharing& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = bytes_;
    bytes.resize((bytes.size() / block + c.pad_blocks) * block);
    if (c.folders > 0) {
      // A new big-endian path table at the end: the root, then the folders F0001 ...
      std::string table;
      const auto add = [&table](uint32_t extent, uint16_t parent, const std::string& name) {
        std::string record(8, '\0');
        record[0] = char(name.size());
        write_be32(reinterpret_cast<uint8_t*>(record.data()) + 2, extent);
        write_be16(reinterpret_cast<uint8_t*>(record.data()) + 6, parent);
        record += name;
        if (record.size() % 2) record += '\0';
        table += record;
      };
      add(iso_root_, 1, std::string(1, '\0'));
      for (uint32_t i = 1; i <= c.folders; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "F%04u", unsigned(i));
        add(iso_root_, 1, name);
      }
      const uint32_t where = uint32_t(bytes.size() / block);
      bytes += table;
      bytes.resize(blocks_for_bytes(bytes.size(), block) * block);
      write_both32(at(bytes, 16, 132), uint32_t(table.size()));
      write_be32(at(bytes, 16, 148), where);
    }
    write_both32(at(bytes, iso_root_, iso::dr::data_length), c.root_blocks * uint32_t(block));
    CIsoImageBuilder into;
    EXPECT_EQ(c.expected, import(bytes, false, &into));
    // Whatever was imported before the refusal, the root's files were taken once at most.
    EXPECT_LE(into.Counters().m_dwFileCount, 4u);
  }
}

TEST_F(HostileImage, GarbageAfterTheSystemAreaFailsCleanly) {
  std::string bytes = bytes_;
  for (size_t i = 16 * block; i < bytes.size(); ++i) bytes[i] = char((i * 7919) >> 3);
  EXPECT_NE(import_running, import(bytes, true));
  std::string descriptors_only = bytes_.substr(0, 19 * block);
  for (size_t i = 19 * block; i < bytes_.size(); ++i) descriptors_only += char(i * 31);
  EXPECT_NE(import_running, import(descriptors_only, false));
}

TEST_F(HostileImage, RandomDamageNeverHarmsTheReader) {
  // Bytes flipped anywhere in the descriptors, path tables and directories: every import
  // ends, with a reason or with what could be read, and the sanitizers see no fault.
  std::mt19937 random(99);
  const size_t metadata_end = size_t(counters_.m_dwSVMPathTableLBA + 1) * block;
  for (int round = 0; round < 200; ++round) {
    std::string bytes = bytes_;
    for (int flips = 1 + int(random() % 8); flips > 0; --flips)
      bytes[16 * block + random() % (metadata_end - 16 * block)] = char(random());
    const eImportError result = import(bytes, round % 2 == 0);
    EXPECT_LE(int(result), int(import_malformed));
  }
}

TEST_F(HostileImage, FlagsDecideWhatIsAFile) {
  std::string bytes = bytes_;
  // A hidden folder (flags 3) stays a folder; a hidden file is imported hidden.
  const size_t sub = iso_record("SUB");
  bytes[size_t(iso_root_) * block + sub + iso::dr::flags] = 3;
  const size_t a = iso_record("A.TXT;1");
  bytes[size_t(iso_root_) * block + a + iso::dr::flags] = 1;
  // PARTA.BIN and PARTB.BIN lie end to end: made one file in two extents.
  const size_t part_a = iso_record("PARTA.BIN;1");
  const size_t part_b = iso_record("PARTB.BIN;1");
  bytes[size_t(iso_root_) * block + part_a + iso::dr::flags] = char(iso::flag_multi_extent);
  bytes[size_t(iso_root_) * block + part_b + iso::dr::name + 4] = 'A';
  CIsoImageBuilder into;
  ASSERT_EQ(import_running, import(bytes, false, &into));
  EXPECT_TRUE(into.HasDirectory("\\SUB"));
  EXPECT_TRUE(into.HasFile("\\SUB\\B.TXT"));
  EXPECT_FALSE(into.HasFile("\\SUB"));
  ASSERT_TRUE(into.HasFile("\\A.TXT"));
  EXPECT_EQ(iso::flag_hidden, into.FindFile("\\A.TXT")->file_flags);
  ASSERT_TRUE(into.HasFile("\\PARTA.BIN"));
  EXPECT_EQ(4096u + 100u, into.FindFile("\\PARTA.BIN")->size);
  EXPECT_FALSE(into.HasFile("\\PARTB.BIN"));
  EXPECT_EQ(3u, into.Counters().m_dwFileCount);
}

TEST_F(HostileImage, AFileThatCannotBeCarriedFailsTheImportByName) {
  struct damage {
    const char* what;
    std::function<void(HostileImage&, std::string&)> apply;
    const char* named;
  };
  const auto name_b_as_a = [](HostileImage& t, std::string& b) {
    *t.at(b, t.iso_root_, t.iso_record("PARTB.BIN;1") + iso::dr::name + 4) = 'A';
  };
  const auto chain_a = [](HostileImage& t, std::string& b) {
    *t.at(b, t.iso_root_, t.iso_record("PARTA.BIN;1") + iso::dr::flags) = iso::flag_multi_extent;
  };
  const std::vector<damage> cases = {
      {"two records of one name", name_b_as_a, "\\PARTA.BIN"},
      {"parts that do not lie end to end",
       [&](HostileImage& t, std::string& b) {
         name_b_as_a(t, b);
         chain_a(t, b);
         const size_t r = t.iso_record("PARTB.BIN;1");
         const uint32_t extent = read_be32(t.at(b, t.iso_root_, r + iso::dr::extent_be));
         write_both32(t.at(b, t.iso_root_, r + iso::dr::extent), extent + 1);
       },
       "\\PARTA.BIN"},
      {"a chain without its last part", chain_a, "\\PARTA.BIN"},
  };
  for (const damage& d : cases) {
    std::string bytes = bytes_;
    d.apply(*this, bytes);
    put("bad.iso", bytes);
    CIsoImageBuilder into;
    CImportISOTrack importer;
    EXPECT_FALSE(importer.ImportFromFile(win("bad.iso"), &into, false)) << d.what;
    EXPECT_EQ(import_directory_failed, importer.LastError()) << d.what;
    EXPECT_NE(std::string::npos, importer.FailureText().find(d.named))
        << d.what << ": " << importer.FailureText();
  }
}

TEST_F(HostileImage, ImportNamesDropTheVersionButKeepALeadingSemicolon) {
  std::string bytes = bytes_;
  const size_t a = iso_record("A.TXT;1");
  bytes[size_t(iso_root_) * block + a + iso::dr::name] = ';';
  // Day 0 is no date: the file gets the current time.
  bytes[size_t(iso_root_) * block + a + iso::dr::date + 2] = 0;
  CIsoImageBuilder into;
  ASSERT_EQ(import_running, import(bytes, false, &into));
  // Only a semicolon after the first character starts the version.
  ASSERT_TRUE(into.HasFile("\\;.TXT;1"));
  EXPECT_TRUE(into.HasFile("\\PARTA.BIN"));
  EXPECT_LE(std::abs(into.FindFile("\\;.TXT;1")->time - current_instant()), 60);
}

}  // namespace
}  // namespace qr::disc::testing
