// The drive table files: their exact layout, round trips, odd texts and damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices/scsi/drive_table.h"
#include "foundation/tests/temp_drive.h"
#include "foundation/tests/xmllint.h"
#include "platform/fs/tests/pipe_release.h"

namespace qr {
namespace {

using DriveTable = qr::testing::temp_drive_test;

// The name holds the five characters that XML escapes. The block size is 0 rather than the -1 of
// an absent value, and the current mode is the second one, so a reader that fell back to defaults
// or to the first mode would be noticed.
tape_drive_entry sample_drive() {
  tape_drive_entry d;
  d.name = "HP Ultrium & <Co> \"quoted\" 'x'";
  d.vendor = "HP";
  d.model = "Ultrium 3-SCSI";
  d.revision = "G54W";
  d.scsi_level = 3;
  d.type = block_variable_preferred;
  d.min_block = 512;
  d.max_block = 65536;
  d.best_block = 32768;
  d.block_size = 0;
  d.options = option_qfa | option_alts | option_9trk;
  d.changer_name = "Library <1>";
  d.changer_unit = 0;
  d.configs = {{false, "Low density", {0, 0, 0x10, 8, 0x42, 0, 0, 0, 0, 0, 0, 0}},
               {true, "Default & best", {0, 0, 0x10, 8}}};
  d.current = 1;
  d.address = int32_t(make_scsi_address(2, 5, 0));
  d.local_address = 2;
  return d;
}

// The local address and the drive addresses are left unset on purpose: the round trip must bring
// them back as -1.
media_changer_entry sample_changer() {
  media_changer_entry c;
  c.name = "Library <1>";
  c.vendor = "ADIC&Co";  // odd vendor strings reach attributes too
  c.model = "Scalar \"24\"";
  c.type = changer_hp_unique;
  c.options = changer_barcode | changer_unload;
  c.address = int32_t(make_scsi_address(2, 6, 0));
  return c;
}

// Fields without a value, such as the model, the level, the address and the options, leave no
// attribute, and a table without changers gets no changer list. The block limits are written even
// when 0. The two blanks before "paged" belong to the layout, so a change in spacing fails here.
TEST_F(DriveTable, LayoutIsWrittenExactly) {
  drive_table t(user_table);
  tape_drive_entry d;
  d.name = "Plain";
  d.vendor = "QUORLITH";
  d.configs = {{false, "Default density", {0, 0, 0x10, 8, 0, 0, 0, 0, 0, 0, 0, 0}}};
  d.current = 0;
  t.add_drive(d);
  EXPECT_EQ(t.to_xml(),
            "<?xml version=\"1.0\"?>\n<user_table>\n<tapedrive_list>\n"
            "<tape_drive mfg=\"QUORLITH\" blocktype=\"any\" min_block=\"0\" max_block=\"0\" "
            "best_block=\"0\"><name>Plain</name>\n<config_list>\n"
            "<config modesel=\"00 00 10 08 00 00 00 00 00 00 00 00\"  paged=\"no\">Default "
            "density</config>\n</config_list>\n<curconfig>Default density</curconfig>\n"
            "</tape_drive>\n</tapedrive_list>\n</user_table>\n");
}

TEST_F(DriveTable, SaveAndLoadRoundTripWithEntities) {
  drive_table t(user_table);
  t.add_drive(sample_drive());
  t.add_changer(sample_changer());
  // Saving replaces the extension, so the name given with ".bak" is written as ".xml".
  t.set_file_name("C:\\tables.v2\\drives.bak");
  ASSERT_EQ(std::system(("mkdir -p '" + host("tables.v2") + "'").c_str()), 0);
  ASSERT_EQ(t.save(), 1);
  // The extension is that of the file, not of the folder's dotted name.
  const std::string saved = host("tables.v2/drives.xml");
  EXPECT_EQ(qr::testing::xmllint_verdict(saved), "");
  // The raw text is checked as well, because a writer and a reader that both skipped the escaping
  // could still agree with each other.
  EXPECT_NE(get("tables.v2/drives.xml").find("&amp; &lt;Co&gt; &quot;quoted&quot; &apos;x&apos;"),
            std::string::npos);

  // The table starts without a type; the user type expected below comes from the file's root
  // element.
  drive_table back;
  ASSERT_TRUE(back.load("C:\\tables.v2\\drives.xml"));
  EXPECT_EQ(back.type(), user_table);
  ASSERT_EQ(back.drives().size(), 1u);
  const tape_drive_entry& d = back.drives()[0];
  const tape_drive_entry want = sample_drive();
  EXPECT_EQ(d.name, want.name);
  EXPECT_EQ(d.vendor, "HP");
  EXPECT_EQ(d.model, want.model);
  EXPECT_EQ(d.revision, want.revision);
  EXPECT_EQ(d.scsi_level, 3);
  EXPECT_EQ(d.type, block_variable_preferred);
  EXPECT_EQ(d.best_block, 32768);
  // A block size of 0 must be written out, as an absent one is read back as -1.
  EXPECT_EQ(d.block_size, 0);
  EXPECT_EQ(d.options, want.options);
  EXPECT_EQ(d.changer_name, want.changer_name);
  EXPECT_EQ(d.changer_unit, 0);
  EXPECT_EQ(d.address, want.address);
  EXPECT_EQ(d.local_address, 2);
  ASSERT_EQ(d.configs.size(), 2u);
  EXPECT_EQ(d.configs[1].name, "Default & best");
  EXPECT_TRUE(d.configs[1].paged);
  EXPECT_EQ(d.configs[0].mode_select, want.configs[0].mode_select);
  // The file names the current mode by its text; the reader turns "Default & best" back into index
  // 1.
  EXPECT_EQ(d.current, 1);
  ASSERT_EQ(back.changers().size(), 1u);
  const media_changer_entry& c = back.changers()[0];
  EXPECT_EQ(c.name, "Library <1>");
  EXPECT_EQ(c.vendor, "ADIC&Co");
  EXPECT_EQ(c.model, "Scalar \"24\"");
  EXPECT_EQ(c.type, changer_hp_unique);
  EXPECT_EQ(c.options, changer_barcode | changer_unload);
  EXPECT_EQ(c.address, int32_t(make_scsi_address(2, 6, 0)));
  EXPECT_EQ(c.local_address, -1);
  EXPECT_EQ(c.drive_addresses[0], -1);
  // A second save of what was read gives the same file.
  back.set_file_name("C:\\again.xml");
  ASSERT_EQ(back.save(), 1);
  EXPECT_EQ(get("again.xml"), get("tables.v2/drives.xml"));
}

// Words the reader does not know are dropped one by one: "bogus" goes while "qfa" and "bks" stay,
// and a strange block type counts as any. In the mode bytes single digits stand for whole bytes,
// so "0 1 AB", a tab and "cd f" give five bytes. A current mode that matches no configuration
// leaves -1.
TEST_F(DriveTable, ReaderTakesAnyLayoutAndIgnoresUnknownWords) {
  put("m.xml",
      "<?xml version=\"1.0\"?>\n<master_table><tapedrive_list>\n"
      "  <tape_drive mfg=\"VENDORNAMETOOLONG\" options=\"qfa bogus bks\" blocktype=\"weird\">\n"
      "    <name>  Padded name  </name>\n"
      "    <config_list><config modesel=\"0 1 AB\tcd f\" paged=\"yes\">High density</config>"
      "</config_list>\n"
      "    <curconfig>No such</curconfig>\n"
      "  </tape_drive>\n</tapedrive_list></master_table>\n");
  drive_table t;
  ASSERT_TRUE(t.load("C:\\m.xml"));
  EXPECT_EQ(t.type(), master_table);
  ASSERT_EQ(t.drives().size(), 1u);
  const auto& d = t.drives()[0];
  EXPECT_EQ(d.vendor, "VENDORNAM");  // cut to its width
  EXPECT_EQ(d.options, option_qfa | option_bks);
  EXPECT_EQ(d.type, block_any);
  EXPECT_EQ(d.name, "Padded name");
  EXPECT_EQ(d.block_size, -1);
  EXPECT_EQ(d.address, -1);
  ASSERT_EQ(d.configs.size(), 1u);
  EXPECT_EQ(d.configs[0].mode_select, (std::vector<uint8_t>{0x00, 0x01, 0xAB, 0xCD, 0x0F}));
  EXPECT_EQ(d.current, -1);
}

// Which configuration <curconfig> names, and entries that stray end tags would repeat.
TEST_F(DriveTable, CurrentConfigurationsAndStrayEndTags) {
  const auto config = [](const char* name) {
    return std::string("<config modesel=\"00\" paged=\"no\">") + name + "</config>";
  };
  // The expected list has one index for each drive read, -1 meaning no current mode, so its length
  // also checks how many drives came out of the text.
  struct table_case {
    const char* what;
    std::string drives;  // inside <tapedrive_list>
    std::vector<int> current;  // of each drive read
  };
  // A curconfig is matched against the modes its own drive has read so far. In the second case "b"
  // follows the curconfig that names it, so the result stays -1. In the last case only the first
  // end tag closes an open drive: the later ones add no entry, and the mode "x" between them
  // belongs to none.
  const std::vector<table_case> cases = {
      {"the first of two equal names",
       "<tape_drive>" + config("a") + config("b") + config("b") + "<curconfig>b</curconfig>" +
           "</tape_drive>",
       {1}},
      {"a name read only later",
       "<tape_drive>" + config("a") + "<curconfig>b</curconfig>" + config("b") + "</tape_drive>",
       {-1}},
      {"names of the drive before do not count",
       "<tape_drive>" + config("a") + config("b") + "</tape_drive><tape_drive>" + config("b") +
           "<curconfig>a</curconfig></tape_drive>",
       {-1, -1}},
      {"the last of several curconfigs",
       "<tape_drive>" + config("a") + config("b") + "<curconfig>b</curconfig>" +
           "<curconfig>a</curconfig></tape_drive>",
       {0}},
      {"stray end tags add nothing",
       "<tape_drive>" + config("a") + "<curconfig>a</curconfig></tape_drive></tape_drive>"
       "</tape_drive>" + config("x") + "<curconfig>x</curconfig></tape_drive>",
       {0}},
  };
  for (const table_case& c : cases) {
    SCOPED_TRACE(c.what);
    put("t.xml", "<user_table><tapedrive_list>" + c.drives + "</tapedrive_list></user_table>");
    drive_table t;
    ASSERT_TRUE(t.load("C:\\t.xml"));
    std::vector<int> current;
    for (const auto& d : t.drives()) current.push_back(d.current);
    EXPECT_EQ(current, c.current);
  }
}

// A failed load still keeps the file name it was given.
TEST_F(DriveTable, MissingAndDamagedFiles) {
  drive_table t;
  EXPECT_FALSE(t.load("C:\\absent.xml"));
  EXPECT_EQ(t.file_name(), "C:\\absent.xml");
  EXPECT_TRUE(t.drives().empty());
  // The second drive breaks off inside a tag and never reaches its end tag, so it is not added;
  // the first was already complete.
  put("cut.xml", "<user_table><tapedrive_list><tape_drive mfg=\"A\"><name>One</name>"
                 "</tape_drive><tape_drive mfg=\"B\"><na");
  drive_table cut;
  cut.load("C:\\cut.xml");
  ASSERT_EQ(cut.drives().size(), 1u);  // as far as it was filled
  EXPECT_EQ(cut.drives()[0].name, "One");
}

// A number that is none, or a file that is no whole table, makes the table damaged: the
// entries are still read (as far as they go), but the table is not the file's whole content.
TEST_F(DriveTable, OddValuesMakeATableDamaged) {
  // Puts the given attributes into an otherwise sound table, so the state that comes back depends
  // on them alone.
  const auto drive = [](const std::string& attributes) {
    return "<user_table><tapedrive_list><tape_drive mfg=\"HP\" " + attributes +
           "><name>One</name></tape_drive></tapedrive_list></user_table>\n";
  };
  // An address may have at most six hexadecimal digits, and blanks around a number are allowed.
  // The text cut short loses its last 20 characters: the 14 of the root's end tag and line end,
  // and 6 of the list's end tag. The drive itself is whole, yet the table counts as damaged.
  const struct {
    const char* what;
    std::string text;
    table_load state;
  } cases[] = {
      {"plain values",
       drive("blocktype=\"any\" address=\"000300\" scsilevel=\"2\" "
             "blocksize=\"-1\" local_addr=\" 0 \""),
       table_load::read},
      {"an address of letters", drive("address=\"zz\""), table_load::damaged},
      {"an address of seven digits", drive("address=\"1000300\""), table_load::damaged},
      {"a level that is no number", drive("scsilevel=\"two\""), table_load::damaged},
      {"a number followed by more", drive("min_block=\"512k\""), table_load::damaged},
      {"a number past an int", drive("max_block=\"99999999999\""), table_load::damaged},
      {"an unknown block type (older tables hold such words)", drive("blocktype=\"sometimes\""),
       table_load::read},
      {"a comment after the table", drive("") + "<!-- mine -->\n", table_load::read},
      {"garbage", "\x01\x02 no table at all", table_load::damaged},
      {"another document", "<html><body>no table</body></html>\n", table_load::damaged},
      {"cut short after a whole entry", drive("").substr(0, drive("").size() - 20),
       table_load::damaged},
      {"more than the limit", std::string(table_file_limit + 1, ' '), table_load::damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("t.xml", c.text);
    drive_table t;
    EXPECT_EQ(t.load_file("C:\\t.xml"), c.state);
    // The plain load gives true only for a file read whole; it does not tell a missing file from a
    // damaged one.
    EXPECT_EQ(t.load("C:\\t.xml"), c.state == table_load::read);
  }
  // Missing is a state of its own because the caller may save over a name without a file, but must
  // leave a damaged table as it is.
  drive_table none;
  EXPECT_EQ(none.load_file("C:\\absent.xml"), table_load::missing);
}

// tapeconf and the service's device list read tables where members may write: a pipe there
// is refused at once, and the refusal names the file.
TEST_F(DriveTable, APipeIsRefusedAtOnce) {
  // Nothing has the pipe open for writing, so an ordinary blocking open for reading would wait
  // here without end.
  ASSERT_EQ(::mkfifo(host("drives.xml").c_str(), 0600), 0);
  drive_table t;
  bool waited = false;
  EXPECT_EQ(qr::testing::read_bounded(host("drives.xml"),
                                      [&] { return t.load_file("C:\\drives.xml"); }, waited),
            table_load::refused);
  EXPECT_FALSE(waited) << "the table's reader waited on the pipe";
  EXPECT_NE(t.refusal_text().find("drives.xml is not a regular file"), std::string::npos)
      << t.refusal_text();
}

TEST_F(DriveTable, SaveThatCannotWriteLeavesTheOldFile) {
  ASSERT_EQ(std::system(("mkdir -p '" + host("keep") + "'").c_str()), 0);
  put("keep/drives.xml", "old");
  // Without write permission on the folder no new name can be made in it. The mode does not guard
  // the content of the file already there, so a save that wrote in place could still succeed; this
  // one has to fail.
  ASSERT_EQ(::chmod(host("keep").c_str(), 0500), 0);
  drive_table t(user_table);
  t.set_file_name("C:\\keep\\drives.xml");
  // The result is kept and checked only after the folder's mode is restored, so that a failed
  // check cannot leave a folder that is hard to remove.
  const int saved = t.save();
  ::chmod(host("keep").c_str(), 0700);
  if (::geteuid() != 0) {  // root writes anyway
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(get("keep/drives.xml"), "old");
  }
}

// Saving goes through the temporary name "drives.xml.new" before the table gets its own name. Here
// that name is already a link to another file, and opening it as it stands would overwrite the
// link's target.
TEST_F(DriveTable, SaveNeverWritesThroughALeftOverTemporaryName) {
  put("victim", "untouched");
  ASSERT_EQ(::symlink(host("victim").c_str(), host("drives.xml.new").c_str()), 0);
  drive_table t(user_table);
  t.set_file_name("C:\\drives.xml");
  ASSERT_EQ(t.save(), 1);
  EXPECT_EQ(get("victim"), "untouched");
  EXPECT_EQ(get("drives.xml"), t.to_xml());
  // The link itself is looked at, not its target: after the save nothing may be left at the
  // temporary name.
  struct stat st {};
  EXPECT_NE(::lstat(host("drives.xml.new").c_str(), &st), 0);
}

// The number given to the hexadecimal reader limits bytes, not characters. The dot in the folder
// "a.b" is no extension: for a file without one the new extension is appended, where cutting at
// the path's last dot would give "C:\a.xml". Option words may stand in another order than the one
// their bits are listed in.
TEST(DriveTableText, HexPairsAndExtensions) {
  EXPECT_EQ(hex_to_bytes("00 10 08", 512), (std::vector<uint8_t>{0, 0x10, 8}));
  EXPECT_EQ(hex_to_bytes("a B\t ff", 512), (std::vector<uint8_t>{0x0A, 0x0B, 0xFF}));
  EXPECT_EQ(hex_to_bytes("01 02 03", 2).size(), 2u);
  EXPECT_TRUE(hex_to_bytes("", 512).empty());
  EXPECT_EQ(replace_extension("C:\\a.b\\drives", ".xml"), "C:\\a.b\\drives.xml");
  EXPECT_EQ(replace_extension("C:\\a.b\\drives.btb", ".xml"), "C:\\a.b\\drives.xml");
  EXPECT_EQ(replace_extension("~x/tapedrv.xml", ".xml"), "~x/tapedrv.xml");
  EXPECT_EQ(drive_option_words(option_qfa | option_9trk), "qfa 9trk");
  EXPECT_EQ(changer_option_bits("unload barcode"), changer_barcode | changer_unload);
}

}  // namespace
}  // namespace qr
