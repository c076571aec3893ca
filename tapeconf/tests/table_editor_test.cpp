// The editor's start-up, loading and saving: command lines, the scan's pick list, master and
// user tables on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "devices/scsi/tests/scsi_fixture.h"
#include "foundation/path_roots.h"
#include "foundation/tests/xmllint.h"
#include "desktop/controls/title_case.h"
#include "tapeconf/table_editor.h"
#include "tapeconf/unsaved_table.h"

namespace qr::test {
namespace {

// The helpers take names relative to tables_, the folder that the code under test reaches as C:\.
// So write("drives.xml", ...) supplies the file that the editor loads as C:\drives.xml.
class TableEditor : public ScsiDevices {
 protected:
  void SetUp() override {
    ScsiDevices::SetUp();
    map_tables();
    kept_home_ = root_value(root_slot::program);
    set_root(unistr("~x/"), unistr("C:\\"));
  }
  void TearDown() override {
    set_root(unistr("~x/"), kept_home_);
    ScsiDevices::TearDown();
  }
  void write(const std::string& name, const std::string& body) {
    std::ofstream(tables_ + "/" + name) << body;
  }
  std::string read(const std::string& name) { return qr::testing::read_file(tables_ + "/" + name); }
  bool exists(const std::string& name) {
    struct stat st {};
    return ::lstat((tables_ + "/" + name).c_str(), &st) == 0;
  }

  unistr kept_home_;
};

const char* user_body =
    "<?xml version=\"1.0\"?>\n<user_table><tapedrive_list>"
    "<tape_drive mfg=\"HP\" mdl=\"Ultrium\" blocktype=\"any\"><name>Mine</name></tape_drive>"
    "</tapedrive_list></user_table>\n";
const char* picks_body =
    "<?xml version=\"1.0\"?>\n<unknown_table><tapedrive_list>"
    "<tape_drive mfg=\"IBM\" blocktype=\"any\"><name>Scanned</name></tape_drive>"
    "</tapedrive_list></unknown_table>\n";
// The entries stand out of order, SONY before HP and STK before ADIC, so a save that did not sort
// them would be noticed.
const char* master_body =
    "<?xml version=\"1.0\"?>\n<master_table><tapedrive_list>"
    "<tape_drive mfg=\"SONY\" mdl=\"SDX\" blocktype=\"any\"><name>s</name></tape_drive>"
    "<tape_drive mfg=\"HP\" mdl=\"C1\" scsilevel=\"2\" blocktype=\"any\"><name>c1</name>"
    "<config_list><config modesel=\"00 00 10\" paged=\"yes\">Default</config></config_list>"
    "<curconfig>Default</curconfig></tape_drive>"
    "<tape_drive mfg=\"HP\" mdl=\"Ultrium 3\" blocktype=\"fixed only\"><name>u3</name></tape_drive>"
    "</tapedrive_list><mediachanger_list>"
    "<media_changer mfg=\"STK\" type=\"lmsi\"><name>stk</name></media_changer>"
    "<media_changer mfg=\"ADIC\" options=\"barcode\"><name>adic</name></media_changer>"
    "</mediachanger_list></master_table>\n";

// The caption the editor makes up reads as the product's other titles do.
TEST(TableEditorTexts, TheLoadProblemCaptionIsATitle) {
  EXPECT_TRUE(desktop::is_title_case(load_problem_caption)) << load_problem_caption;
}

TEST_F(TableEditor, CommandLines) {
  struct line_case {
    std::string text;
    bool scan, full_edit;
    std::string path;
  };
  // Blank text and a lone -e both scan and open the default table, the -e adding full edit. The
  // other texts are each one file name taken whole, spaces included, and mean full edit without a
  // scan; so "-e x.xml" is a name, not an option with an argument.
  const line_case cases[] = {
      {"", true, false, "C:\\drives.xml"},
      {"   ", true, false, "C:\\drives.xml"},
      {" -e ", true, true, "C:\\drives.xml"},
      {"-E", false, true, "-E"},        // an upper-case E is a file name
      {"-e x.xml", false, true, "-e x.xml"},
      {tables_ + "/tapedrv.xml", false, true, "C:\\tapedrv.xml"},  // a Linux path
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const command_line line = read_command_line(c.text);
    EXPECT_EQ(line.scan, c.scan);
    EXPECT_EQ(line.full_edit, c.full_edit);
    // A name that begins with '-' is looked for within the resulting path, whose leading part is
    // left open; the other paths must match exactly.
    if (c.path[0] == '-') {
      EXPECT_NE(line.path.find(c.path), std::string::npos) << line.path;
    } else {
      EXPECT_EQ(line.path, c.path);
    }
  }
}

TEST_F(TableEditor, MasterTableIsSortedAndRewrittenAndLeavesThePickList) {
  write("tapedrv.xml", master_body);
  write("hardware.xml", picks_body);
  table_editor editor;
  editor.start(read_command_line(tables_ + "/tapedrv.xml"));
  EXPECT_TRUE(editor.master_edit());
  EXPECT_TRUE(editor.full_edit());
  // hardware.xml is on disk at this point, yet a master table gets no picks from it, and the file
  // is still there after the save.
  EXPECT_TRUE(editor.picks().drives().empty());
  ASSERT_EQ(editor.save(), 0);
  EXPECT_TRUE(exists("hardware.xml"));
  EXPECT_FALSE(exists("tapedrv.btb"));  // images are for user tables only
  EXPECT_EQ(qr::testing::xmllint_verdict(tables_ + "/tapedrv.xml"), "");

  drive_table back;
  // Loading the saved file again and comparing the XML shows that nothing in the table is lost or
  // reordered between memory and disk.
  ASSERT_TRUE(back.load("C:\\tapedrv.xml"));
  EXPECT_EQ(back.type(), master_table);
  EXPECT_EQ(back.to_xml(), editor.table().to_xml());
  std::vector<std::string> order;
  for (const auto& d : back.drives()) order.push_back(d.name);
  for (const auto& c : back.changers()) order.push_back(c.name);
  // Makers come in alphabetical order, HP before SONY and ADIC before STK, but within HP the
  // Ultrium 3 entry precedes C1, so the models are not simply sorted by name.
  EXPECT_EQ(order, (std::vector<std::string>{"u3", "c1", "s", "adic", "stk"}));
  EXPECT_EQ(back.drives()[1].current_config()->name, "Default");
}

TEST_F(TableEditor, UserTableTakesAndDeletesThePickList) {
  write("drives.xml", user_body);
  write("hardware.xml", picks_body);
  table_editor editor;
  EXPECT_EQ(editor.load("C:\\drives.xml"), 0);
  ASSERT_EQ(editor.picks().drives().size(), 1u);
  EXPECT_EQ(editor.picks().drives()[0].name, "Scanned");
  // The load itself removes the file; no save has happened yet.
  EXPECT_FALSE(exists("hardware.xml"));
  ASSERT_EQ(editor.save(), 0);
  // The save also writes the .btb image, 257 bytes for this table of one drive and no changer.
  EXPECT_EQ(read("drives.btb").size(), 132u + 120 + 5 + 0);
}

TEST_F(TableEditor, PickListOfAnotherUserIsNeitherReadNorDeleted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  write("drives.xml", user_body);
  write("hardware.xml", picks_body);
  ASSERT_EQ(::chown((tables_ + "/hardware.xml").c_str(), 65534, 65534), 0);
  table_editor editor;
  // 1 reports the pick list that was refused, though drives.xml was read; a missing table gives 1
  // as well, so the value does not tell the two apart.
  EXPECT_EQ(editor.load("C:\\drives.xml"), 1);
  EXPECT_TRUE(editor.picks().drives().empty());
  EXPECT_TRUE(exists("hardware.xml"));
  EXPECT_EQ(editor.table().drives().size(), 1u);  // the table itself is still edited
}

// A user table that cannot be read whole: the scan leaves it as it was, and the editor shows
// what was read before the damage with a message that says so. A new table has no message.
TEST_F(TableEditor, ADamagedTableIsLeftAloneByTheScanAndSaysSo) {
  configure({tape("other", {"vendor=ACME"})});  // a drive the table does not know
  // The added text follows the closing user_table tag and leaves its own tape_drive open, so the
  // file is no longer well-formed, while Mine stands before the damage and can still be read.
  const std::string damaged =
      std::string(user_body) + "<tape_drive mfg=\"IBM\" scsilevel=\"x\"><name>Odd</name>";
  write("drives.xml", damaged);
  table_editor editor;
  editor.start(read_command_line(""));
  // Compared byte for byte: had the scan added the ACME drive, the text would differ.
  EXPECT_EQ(read("drives.xml"), damaged);
  EXPECT_EQ(editor.table_state(), table_load::damaged);
  ASSERT_EQ(editor.table().drives().size(), 1u);
  EXPECT_EQ(editor.table().drives()[0].name, "Mine");
  const std::string text = editor.load_problem_text();
  EXPECT_NE(text.find("C:\\drives.xml"), std::string::npos) << text;
  EXPECT_NE(text.find("could not be read"), std::string::npos) << text;

  table_editor fresh;
  // Naming a table keeps this start from scanning, so nothing creates new.xml and its state stays
  // missing.
  fresh.start(read_command_line(tables_ + "/new.xml"));
  EXPECT_EQ(fresh.table_state(), table_load::missing);
  EXPECT_EQ(fresh.load_problem_text(), "");

  // A path on no drive of the drive map is said to be one; nothing is read.
  const command_line outside = read_command_line("/proc/no-drive/drives.xml");
  EXPECT_FALSE(outside.on_a_drive);
  EXPECT_NE(outside_drive_map_text(outside.path).find("/proc/no-drive/drives.xml"),
            std::string::npos);
  EXPECT_TRUE(read_command_line(tables_ + "/drives.xml").on_a_drive);
}

TEST_F(TableEditor, MissingTableIsEditedEmptyAndWrittenOnSave) {
  table_editor editor;
  EXPECT_EQ(editor.load("C:\\none.xml"), 1);
  editor.add_new_drive();
  ASSERT_EQ(editor.save(), 0);
  // No file gave the table a type, so it is saved as unknown_table, and no .btb image is written
  // for it.
  EXPECT_NE(read("none.xml").find("<unknown_table>"), std::string::npos);
  EXPECT_NE(read("none.xml").find("<name>Change this name</name>"), std::string::npos);
  EXPECT_FALSE(exists("none.btb"));
}

TEST_F(TableEditor, FailedSaveIsReported) {
  ASSERT_EQ(::mkdir((tables_ + "/locked").c_str(), 0500), 0);
  write("drives.xml", user_body);
  table_editor editor;
  // drives.xml was written to the tables folder, not to locked, so this load finds no file and the
  // editor starts from an empty table.
  editor.load("C:\\locked\\drives.xml");
  editor.add_new_changer();
  // Permission bits do not stop root, so for root the folder is removed instead and the save has
  // nowhere to write.
  if (::geteuid() == 0) ::rmdir((tables_ + "/locked").c_str());  // root writes anyway
  EXPECT_EQ(editor.save(), 1);
}

TEST_F(TableEditor, CopiesAndNewEntries) {
  write("tapedrv.xml", master_body);
  table_editor editor;
  editor.load("C:\\tapedrv.xml");
  // Loading keeps the file's order, so index 1 is ADIC, the second changer in master_body; sorting
  // comes with the save.
  const size_t copy = editor.add_changer_like(editor.table().changers()[1]);  // "adic"
  EXPECT_EQ(editor.table().changers()[copy].name, "adic");
  // The entry copied from has options="barcode" in the file, but the copy is expected to start
  // with no option set.
  EXPECT_EQ(editor.table().changers()[copy].options, 0u);
  const size_t fresh = editor.add_new_changer();
  EXPECT_EQ(editor.table().changers()[fresh].name, "Change this name");
  EXPECT_EQ(editor.table().changers()[fresh].drive_addresses[63], -1);
  const size_t drive = editor.add_drive_like(editor.table().drives()[1]);
  EXPECT_EQ(editor.table().drives()[drive].name, "c1");
  EXPECT_EQ(editor.table().drives()[drive].configs.size(), 1u);
}

TEST_F(TableEditor, PlainStartScansWritesAndConsumesThePickList) {
  const std::string drive = tape("drive", {"vendor=HP", "product=Ultrium"});
  const std::string changer = device("changer", {"type=changer", "vendor=ADIC", "slots=2",
                                                 "drive0=" + drive});
  configure({drive, changer});
  table_editor editor;
  editor.start(read_command_line(""));
  EXPECT_FALSE(editor.full_edit());
  EXPECT_FALSE(exists("hardware.xml"));  // written by the scan, consumed by the load
  ASSERT_EQ(editor.picks().drives().size(), 1u);
  ASSERT_EQ(editor.picks().changers().size(), 1u);
  EXPECT_EQ(editor.picks().drives()[0].name, "Local/HP[00.00.00]");
  // The drive layer taught the user table both devices, so the editor lists them.
  ASSERT_EQ(editor.table().drives().size(), 1u);
  ASSERT_EQ(editor.table().changers().size(), 1u);
  EXPECT_EQ(editor.table().changers()[0].name, "Local/ADIC[00.01.00]");
}

// A logout while a table was edited: the edits are kept in the user's own state folder, named
// after the table, owner-only; the next start takes them up in place of the table as saved,
// and saving writes them over the table.
TEST_F(TableEditor, EditsKeptAtALogoutAreTakenUpByTheNextStart) {
  const std::string state = root_.make("tables/state");
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  write("drives.xml", user_body);
  {
    table_editor editor;
    editor.load("C:\\drives.xml");
    EXPECT_FALSE(editor.changed());
    // The name is changed through the entry itself, past the editor's methods, so changed() has to
    // notice it without being told.
    editor.table().drive_at(0)->name = "Renamed";
    EXPECT_TRUE(editor.changed());
    const std::filesystem::path kept = keep_unsaved_table(editor.table());
    EXPECT_EQ(kept.string(), state + "/quorkeeper/tapeconf/C__drives.unsaved.xml");
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(read("drives.xml"), user_body) << "the table itself is left alone";

  const std::filesystem::path kept = kept_unsaved_table("C:\\drives.xml");
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(kept_unsaved_table("C:\\other.xml").empty());
  EXPECT_NE(kept_table_question("C:\\drives.xml", kept).find(kept.string()), std::string::npos);
  table_editor editor;
  editor.load("C:\\drives.xml");
  ASSERT_TRUE(editor.take_kept(kept));
  EXPECT_EQ(editor.table().drives().at(0).name, "Renamed");
  // The text came from the kept file, but the table must still name C:\drives.xml, or the save
  // below would go to the state folder.
  EXPECT_EQ(editor.table().file_name(), "C:\\drives.xml");
  EXPECT_TRUE(editor.changed());
  ASSERT_EQ(editor.save(), 0);
  EXPECT_NE(read("drives.xml").find("Renamed"), std::string::npos);
  ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace qr::test
