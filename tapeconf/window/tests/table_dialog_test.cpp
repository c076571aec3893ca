// The editor's dialog under a display, driven by the command events its controls send: the
// lists, the pages' commit rules, the Modes page, adding, deleting and OK.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/combobox.h>

#include <fstream>

#include "desktop/app/about_texts.h"
#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "devices/scsi/tests/scsi_fixture.h"
#include "foundation/path_roots.h"
#include "foundation/tests/xmllint.h"
#include "tapeconf/window/about_dialog.h"
#include "tapeconf/window/table_dialog.h"

namespace qr::tapeconf_ui {
namespace {

// SetUp and TearDown both ask this, so that without a display neither of them goes on to the
// dialog or the device folders.
bool wx_ready() { return qr::gui_test::wx_test_environment::ready(); }
// Registered while static objects are initialized, before the tests run, as googletest requires;
// googletest then owns the object and deletes it. The pointer exists only to give the call a place
// at namespace scope.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);

// The dialog with its modal steps answered by the test.
class test_dialog : public table_dialog {
 public:
  using table_dialog::table_dialog;
  std::vector<std::string> messages;
  std::vector<std::string> problems;  // the boxes of load_problem_caption
  add_choice next_choice = add_nothing;
  // A drive's position, then a changer's, with -1 for none: {0, -1} picks the first drive found.
  std::pair<int, int> next_pick{-1, -1};
  // 0 is neither wxID_OK nor wxID_CANCEL, so a 0 here means that finish was not called.
  int finished = 0;
  int abouts = 0;

 protected:
  void show_message(const wxString& text) override { messages.push_back(text.utf8_string()); }
  void show_load_problem(const wxString& text) override { problems.push_back(text.utf8_string()); }
  add_choice ask_add_entry(const wxString&) override { return next_choice; }
  std::pair<int, int> ask_add_device() override { return next_pick; }
  // Only the code is recorded. The dialog stays alive, so a test can still read its controls after
  // OK or Cancel.
  void finish(int code) override { finished = code; }
  void show_about() override { ++abouts; }
};

class TableDialog : public qr::test::ScsiDevices {
 protected:
  void SetUp() override {
    // A failed ASSERT here skips the test's body but not TearDown, which therefore makes the same
    // check.
    ASSERT_TRUE(wx_ready()) << "no display: window tests run in the harness (ctest -L tapeconf)";
    ScsiDevices::SetUp();
    map_tables();
    // Read before set_root replaces it, so that TearDown can put it back for the tests that
    // follow.
    kept_home_ = root_value(root_slot::program);
    set_root(unistr("~x/"), unistr("C:\\"));
  }
  void TearDown() override {
    if (!wx_ready()) return;
    // The dialog was built on editor_ and the test's folders, so it goes before the root and the
    // devices are taken down.
    dialog_.reset();
    set_root(unistr("~x/"), kept_home_);
    ScsiDevices::TearDown();
  }
  // The stream is a temporary, closed at the end of the statement, so the file is complete when
  // the editor opens it. The body needs no XML declaration of its own.
  void write(const std::string& name, const std::string& body) {
    std::ofstream(tables_ + "/" + name) << "<?xml version=\"1.0\"?>\n" << body;
  }
  // Starts the editor on a table and opens the dialog (not modal).
  test_dialog& open(const std::string& path, bool full_edit) {
    editor_.start({false, full_edit, path});
    // A second call in one test builds the new dialog before the old one is destroyed; references
    // returned by an earlier call are dangling from then on.
    dialog_ = std::make_unique<test_dialog>(nullptr, editor_);
    dialog_->Show();
    return *dialog_;
  }
  template <typename T>
  T* control(int id) {
    // Null both when no child has the id and when the child is of another class. The EXPECT
    // reports this but does not stop the caller, which would then use the null pointer.
    T* window = wxDynamicCast(dialog_->FindWindow(id), T);
    EXPECT_NE(window, nullptr) << id;
    return window;
  }
  void type(int id, const std::string& text) {
    // ChangeValue, unlike SetValue, sends no text event: the new text merely stands in the field
    // until a later step, such as choosing another entry, commits it.
    control<wxTextCtrl>(id)->ChangeValue(wxString::FromUTF8(text.c_str()));
  }
  void check(int id, bool on) {
    auto* box = control<wxCheckBox>(id);
    // SetValue sends no event, so the one a user's click would cause is built by hand, with the
    // new state in its int.
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(on);
    box->GetEventHandler()->ProcessEvent(event);
  }
  void click(int id) {
    wxWindow* button = dialog_->FindWindow(id);
    // A failed ASSERT leaves only this helper; the test itself goes on.
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  }
  void select(wxListBox* list, int position) {
    // The selection moves before the event is sent, as it does for a user. When the handler runs,
    // the list already points at the new entry while the fields still hold the old one's texts.
    list->SetSelection(position);
    wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
    event.SetEventObject(list);
    event.SetInt(position);
    list->GetEventHandler()->ProcessEvent(event);
  }
  std::vector<std::string> tab_texts() {
    std::vector<std::string> texts;
    for (size_t i = 0; i < dialog_->tabs()->GetPageCount(); ++i)
      texts.push_back(dialog_->tabs()->GetPageText(i).utf8_string());
    return texts;
  }

  // Declared before dialog_, so it is destroyed after it: the dialog holds on to nothing that went
  // first.
  table_editor editor_;
  std::unique_ptr<test_dialog> dialog_;
  unistr kept_home_;
};

// Drives 0 to 2 are First, Second and Third, and the one changer is Library, which First names as
// its own. First carries ten option words, which load as the ten bits 0x3FF that the commit test
// counts on.
const char* user_table_body =
    "<user_table><tapedrive_list>"
    "<tape_drive mfg=\"HP\" mdl=\"Ultrium\" blocktype=\"fixed only\" blocksize=\"512\" "
    "options=\"qfa part ran seq fmt alts bks shtm msr 9trk\" changer_unit=\"3\">"
    "<name>First</name><config_list>"
    "<config modesel=\"00 00 10 08\" paged=\"no\">Default</config></config_list>"
    "<curconfig>Default</curconfig><changer_name>Library</changer_name></tape_drive>"
    "<tape_drive mfg=\"IBM\" blocktype=\"any\"><name>Second</name></tape_drive>"
    "<tape_drive mfg=\"SONY\" blocktype=\"any\"><name>Third</name></tape_drive>"
    "</tapedrive_list><mediachanger_list>"
    "<media_changer mfg=\"ADIC\" type=\"lmsi\" options=\"barcode unload\"><name>Library</name>"
    "</media_changer></mediachanger_list></user_table>\n";

TEST_F(TableDialog, PlainStartScansAndListsBothDevices) {
  const std::string drive = tape("drive", {"vendor=HP", "product=Ultrium"});
  // The changer's drive0 names the drive's path, so the drive has to be made first.
  const std::string changer = device("changer", {"type=changer", "vendor=ADIC", "slots=2",
                                                 "drive0=" + drive});
  configure({drive, changer});
  editor_.start(read_command_line(""));
  dialog_ = std::make_unique<test_dialog>(nullptr, editor_);
  struct stat st {};
  EXPECT_NE(::stat((tables_ + "/hardware.xml").c_str(), &st), 0);  // written, then consumed
  ASSERT_EQ(dialog_->drive_list()->GetCount(), 1u);
  ASSERT_EQ(dialog_->changer_list()->GetCount(), 1u);
  EXPECT_EQ(dialog_->drive_list()->GetString(0), "Local/HP[00.00.00]");
  EXPECT_EQ(dialog_->changer_list()->GetString(0), "Local/ADIC[00.01.00]");
  // A start with no arguments is not a full edit, so the drive gets the single page instead of
  // three.
  EXPECT_EQ(tab_texts(), std::vector<std::string>{"Tape Drive Parameters"});
}

TEST_F(TableDialog, AboutButtonOpensTheProductsAboutBoxWithItsOneVersion) {
  editor_.start(read_command_line(""));
  dialog_ = std::make_unique<test_dialog>(nullptr, editor_);
  auto* button = dynamic_cast<wxButton*>(dialog_->FindWindow(id_about));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetLabel(), about_button_text);
  wxCommandEvent press(wxEVT_BUTTON, id_about);
  press.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(press);
  // test_dialog only counts the request, so the real box is built separately below to look at its
  // contents.
  EXPECT_EQ(dialog_->abouts, 1);
  // The desktop program's and the tray's box: their product block with the editor's own
  // version line, the legal notice, and no picture beside them.
  about_dialog about(nullptr);
  EXPECT_EQ(about.GetTitle(), "About tapeconf");
  auto* product = dynamic_cast<wxStaticText*>(about.product_label());
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(product->GetLabel().utf8_string(),
            desktop::about_product_block("Tape drive setup editor Version 3.10 (SP1)"));
  for (wxWindow* child : about.GetChildren())
    EXPECT_EQ(dynamic_cast<wxStaticBitmap*>(child), nullptr) << "a picture in the About box";
  EXPECT_NE(about.FindWindow(wxID_OK), nullptr);
}

// F1 asks for help, which is not on this system: the desktop program's answer, not silence.
TEST_F(TableDialog, F1SaysHelpIsNotPresentAsTheDesktopProgramDoes) {
  editor_.start(read_command_line(""));
  dialog_ = std::make_unique<test_dialog>(nullptr, editor_);
  dialog_->Show();
  // A char hook event reaches the dialog before any field could take the key; the code goes
  // straight into the public member, as there is no setter for it.
  wxKeyEvent f1(wxEVT_CHAR_HOOK);
  f1.m_keyCode = WXK_F1;
  f1.SetEventObject(dialog_.get());
  dialog_->GetEventHandler()->ProcessEvent(f1);
  EXPECT_EQ(dialog_->messages, std::vector<std::string>{desktop::not_present_text});
}

// A table that cannot be read whole opens with what was read before the damage and a message
// that says so; Cancel then leaves the file byte for byte as it was.
TEST_F(TableDialog, CancelLeavesADamagedTableAsItWasAndSaysItCouldNotReadIt) {
  const std::string body = user_table_body;
  // Cut just before the third drive: First and Second are complete, but the closing tags of the
  // list and the table are missing, so the document is not well formed.
  const std::string cut = body.substr(0, body.find("<tape_drive mfg=\"SONY\""));
  write("drives.xml", cut);
  const std::string before = qr::testing::read_file(tables_ + "/drives.xml");
  test_dialog& d = open("C:\\drives.xml", true);
  // Called by hand, because open only shows the dialog and checks nothing about problems itself.
  d.report_load_problem();
  ASSERT_EQ(d.problems.size(), 1u);
  EXPECT_NE(d.problems[0].find("could not be read"), std::string::npos) << d.problems[0];
  ASSERT_EQ(d.drive_list()->GetCount(), 2u) << "the entries before the damage";
  // An edit is pending on Second when Cancel is pressed, so the comparison below also proves that
  // Cancel writes none of it.
  select(d.drive_list(), 1);
  type(id_entry_name, "Edited");
  click(wxID_CANCEL);
  EXPECT_EQ(d.finished, wxID_CANCEL);
  EXPECT_EQ(qr::testing::read_file(tables_ + "/drives.xml"), before);

  // A table read whole has nothing to say.
  write("good.xml", body);
  test_dialog& good = open("C:\\good.xml", true);
  good.report_load_problem();
  EXPECT_TRUE(good.problems.empty());
}

TEST_F(TableDialog, CommitRulesOfBothLayouts) {
  struct layout_case {
    bool full_edit;
    uint32_t options;
  };
  // The full edit rebuilds the bits from its boxes; the single page has none and keeps them.
  for (const layout_case c : {layout_case{true, 0x3FFu & ~0x10Cu}, layout_case{false, 0x3FFu}}) {
    SCOPED_TRACE(c.full_edit ? "full edit" : "single page");
    write("drives.xml", user_table_body);
    open("C:\\drives.xml", c.full_edit);
    EXPECT_EQ(tab_texts().size(), c.full_edit ? 3u : 1u);
    // Twelve letters are typed and nine are kept.
    type(c.full_edit ? id_vendor : id_single_vendor, "ABCDEFGHIJKL");
    // Sixteen plain characters and one letter of two bytes, 18 bytes in all, so that the limit
    // falls inside the last letter.
    type(c.full_edit ? id_model : id_single_model, "0123456789abcdef\xC3\x89");
    // Clearing the box empties the changer's name at commit, yet leaves the unit number of 3 that
    // was loaded.
    check(c.full_edit ? id_attached : id_single_attached, false);
    type(id_entry_name, "Renamed");
    // Choosing another entry is what commits the fields to the one being left, in both layouts.
    select(dialog_->drive_list(), 1);
    const tape_drive_entry& d = editor_.table().drives()[0];
    EXPECT_EQ(d.vendor, "ABCDEFGHI");
    EXPECT_EQ(d.model, "0123456789abcdef");  // 16 bytes: the 17th would cut the letter in two
    EXPECT_EQ(d.options, c.options);
    EXPECT_EQ(d.changer_name, "");
    EXPECT_EQ(d.changer_unit, 3);  // the changer unit is kept
    EXPECT_EQ(dialog_->drive_list()->GetString(0), "Renamed");
    // Renaming the first row in the list must not pull the selection back from the entry just
    // chosen.
    EXPECT_EQ(dialog_->drive_list()->GetSelection(), 1);
    dialog_.reset();
  }
}

TEST_F(TableDialog, ModeBytesAsHexTexts) {
  write("drives.xml", user_table_body);
  open("C:\\drives.xml", true);
  EXPECT_EQ(control<wxTextCtrl>(id_mode_bytes)->GetValue(), "00 00 10 08");
  struct hex_case {
    const char* typed;
    std::vector<uint8_t> stored;
  };
  // Digits may be of either case and a lone digit is a whole byte, so "1" gives 0x01. One part
  // that is not hex discards the lot: "0a zz" stores nothing, not even the valid 0x0A.
  for (const auto& c : {hex_case{"0a 0B 1", {0x0A, 0x0B, 0x01}}, hex_case{"0a zz", {}}}) {
    // The round before ended on the second drive; the bytes must be typed while the first is
    // shown, since leaving it is what stores them.
    select(dialog_->drive_list(), 0);
    type(id_mode_bytes, c.typed);
    select(dialog_->drive_list(), 1);
    EXPECT_EQ(editor_.table().drives()[0].configs[0].mode_select, c.stored) << c.typed;
  }
}

TEST_F(TableDialog, ChoosingAModeRenamesNothingTypingRenamesTheShownOne) {
  write("drives.xml", user_table_body);
  open("C:\\drives.xml", true);
  click(id_insert_mode);  // "Default", "Change this name" (shown)
  auto* modes = control<wxComboBox>(id_modes);
  auto send = [&](wxEventType type) {
    wxCommandEvent event(type, id_modes);
    event.SetEventObject(modes);
    modes->GetEventHandler()->ProcessEvent(event);
  };
  modes->SetSelection(0);  // the toolkit reports the new text first, then the choice
  // At this moment the box already reads "Default" while the second mode is still the shown one.
  // Taking this event for typing would rename that mode to "Default".
  send(wxEVT_TEXT);
  send(wxEVT_COMBOBOX);
  const auto& configs = editor_.table().drives()[0].configs;
  EXPECT_EQ(configs[0].name, "Default");
  EXPECT_EQ(configs[1].name, "Change this name");
  // ChangeValue is silent, so the text event is sent separately. The first mode is now the shown
  // one, and with a text that is no mode's name the event counts as typing.
  modes->ChangeValue("Typed");
  send(wxEVT_TEXT);
  EXPECT_EQ(configs[0].name, "Typed");
}

TEST_F(TableDialog, TheLastModeCannotBeDeleted) {
  write("drives.xml", user_table_body);
  open("C:\\drives.xml", true);
  click(id_insert_mode);
  EXPECT_EQ(control<wxComboBox>(id_modes)->GetCount(), 2u);
  // Two modes become one without a word; the next click is refused with a message and the count
  // stays at one.
  click(id_delete_mode);
  EXPECT_TRUE(dialog_->messages.empty());
  click(id_delete_mode);
  EXPECT_EQ(dialog_->messages, std::vector<std::string>{"Cannot delete all modes"});
  EXPECT_EQ(editor_.table().drives()[0].configs.size(), 1u);
}

TEST_F(TableDialog, CopyOfAChangerKeepsTheNameNotTheOptions) {
  std::string master = user_table_body;
  // Renames the opening and the closing tag; 10 is the length of "user_table". The loop ends
  // because "master_table" does not contain the text searched for.
  for (size_t at; (at = master.find("user_table")) != std::string::npos;) master.replace(at, 10, "master_table");
  write("tapedrv.xml", master);
  open("C:\\tapedrv.xml", true);
  ASSERT_TRUE(editor_.master_edit());
  select(dialog_->changer_list(), 0);
  dialog_->next_choice = add_copy;
  click(id_add_entry);
  ASSERT_EQ(editor_.table().changers().size(), 2u);
  const media_changer_entry& copy = editor_.table().changers()[1];
  EXPECT_EQ(copy.name, "Library");
  EXPECT_EQ(copy.type, changer_lmsi);
  // The original was loaded with "barcode unload", so a zero here shows that the options were
  // dropped and not merely absent.
  EXPECT_EQ(copy.options, 0u);
  EXPECT_EQ(dialog_->changer_list()->GetSelection(), 1);
  // Selecting a changer replaced the drive's pages with the changer's one page.
  EXPECT_EQ(tab_texts(), std::vector<std::string>{"General"});
  EXPECT_FALSE(control<wxCheckBox>(id_first_option)->GetValue());  // "Bar code reader"
}

TEST_F(TableDialog, DeletingTakesThePagesAlong) {
  write("drives.xml", user_table_body);
  open("C:\\drives.xml", false);
  // From First, Second, Third the middle one goes and Third moves up to position 1. Deleting that
  // leaves only First, at 0, and the last click empties the list.
  select(dialog_->drive_list(), 1);
  click(id_delete_entry);
  EXPECT_EQ(editor_.table().drives()[1].name, "Third");
  EXPECT_EQ(dialog_->drive_list()->GetSelection(), 1);  // the entry that took its place
  click(id_delete_entry);
  EXPECT_EQ(dialog_->drive_list()->GetSelection(), 0);  // the new last one
  click(id_delete_entry);
  // The changer Library is still in the table, but the selection does not jump over to it when the
  // last drive goes.
  EXPECT_EQ(dialog_->drive_list()->GetCount(), 0u);
  EXPECT_EQ(dialog_->tabs()->GetPageCount(), 0u);        // no pages tied to no entry
  EXPECT_EQ(control<wxTextCtrl>(id_entry_name)->GetValue(), "");
}

// With no entry to show, the pane says why and what may be done, in place of empty pages; the
// name field and Delete entry wait for an entry, and Add entry for something to add.
TEST_F(TableDialog, WithoutAnEntryThePaneSaysWhyAndOnlyWhatMayBeDoneIsOffered) {
  write("drives.xml", "<user_table><tapedrive_list></tapedrive_list></user_table>\n");
  open("C:\\drives.xml", false);
  // Looked up afresh at each call, since the second open below replaces the dialog and its
  // controls.
  const auto note = [&] { return control<wxStaticText>(id_pane_note); };
  EXPECT_TRUE(note()->IsShown());
  // rfind with position 0 can match only at the start, so this checks the beginning of the note
  // and leaves the rest of it free.
  EXPECT_EQ(note()->GetLabel().utf8_string().rfind("The table C:\\drives.xml has no entries.", 0),
            0u)
      << note()->GetLabel();
  EXPECT_FALSE(dialog_->tabs()->IsShown());
  EXPECT_FALSE(control<wxTextCtrl>(id_entry_name)->IsEnabled());
  EXPECT_FALSE(control<wxWindow>(id_delete_entry)->IsEnabled());
  // No hardware.xml was written yet, so there is no found device to add.
  EXPECT_FALSE(control<wxWindow>(id_add_entry)->IsEnabled());

  // A device found: Add entry adds it, and the pages take the pane again.
  write("hardware.xml", "<unknown_table><tapedrive_list><tape_drive mfg=\"QUANTUM\" "
                        "blocktype=\"any\"><name>Picked</name></tape_drive></tapedrive_list>"
                        "</unknown_table>\n");
  open("C:\\drives.xml", false);
  EXPECT_TRUE(control<wxWindow>(id_add_entry)->IsEnabled());
  EXPECT_NE(note()->GetLabel().Find("Add entry adds"), wxNOT_FOUND) << note()->GetLabel();
  dialog_->next_pick = {0, -1};
  click(id_add_entry);
  EXPECT_FALSE(note()->IsShown());
  EXPECT_TRUE(dialog_->tabs()->IsShown());
  EXPECT_TRUE(control<wxTextCtrl>(id_entry_name)->IsEnabled());
  EXPECT_TRUE(control<wxWindow>(id_delete_entry)->IsEnabled());
  // Its last entry deleted, the pane says so again.
  click(id_delete_entry);
  EXPECT_TRUE(note()->IsShown());
  EXPECT_FALSE(control<wxWindow>(id_delete_entry)->IsEnabled());
}

// A table of changers alone opens on its first changer, not on an empty pane.
TEST_F(TableDialog, ATableOfChangersAloneShowsItsFirstChanger) {
  write("drives.xml", "<user_table><mediachanger_list><media_changer mfg=\"ADIC\" "
                      "type=\"lmsi\"><name>Library</name></media_changer></mediachanger_list>"
                      "</user_table>\n");
  open("C:\\drives.xml", false);
  EXPECT_EQ(dialog_->changer_list()->GetSelection(), 0);
  EXPECT_EQ(control<wxTextCtrl>(id_entry_name)->GetValue(), "Library");
  EXPECT_FALSE(control<wxStaticText>(id_pane_note)->IsShown());
}

// A scan that found no device: Add entry's dialog says so in place of its empty lists.
TEST_F(TableDialog, AddDeviceSaysWhyItsListsAreEmpty) {
  configure({});
  editor_.start(read_command_line(""));
  // Adding stays possible after an empty scan, so that the dialog can be opened and give the
  // reason.
  EXPECT_TRUE(editor_.can_add());
  // Built directly, because test_dialog answers ask_add_device itself and would never show this
  // one.
  add_device_dialog add(nullptr, editor_.picks(), editor_.picks_note());
  auto* said = wxDynamicCast(add.FindWindow(id_picks_note), wxStaticText);
  ASSERT_NE(said, nullptr);
  wxString text = said->GetLabel();
  text.Replace("\n", " ");  // as broken to the dialog's width
  EXPECT_NE(text.Find("no tape drive or media changer that answered"), wxNOT_FOUND) << text;
  EXPECT_FALSE(add.FindWindow(id_pick_drives)->IsShown());
  EXPECT_FALSE(add.FindWindow(wxID_OK)->IsEnabled());
  // Devices found: the lists, and no note.
  write("drives.xml", user_table_body);
  write("hardware.xml", "<unknown_table><tapedrive_list><tape_drive mfg=\"QUANTUM\" "
                        "blocktype=\"any\"><name>Picked</name></tape_drive></tapedrive_list>"
                        "</unknown_table>\n");
  open("C:\\drives.xml", false);
  add_device_dialog picks(nullptr, editor_.picks(), editor_.picks_note());
  EXPECT_EQ(picks.FindWindow(id_picks_note), nullptr);
  EXPECT_TRUE(picks.FindWindow(id_pick_drives)->IsShown());
}

TEST_F(TableDialog, AddingAPickedDevice) {
  write("drives.xml", user_table_body);
  write("hardware.xml", "<unknown_table><tapedrive_list><tape_drive mfg=\"QUANTUM\" "
                        "blocktype=\"any\"><name>Picked</name></tape_drive></tapedrive_list>"
                        "</unknown_table>\n");
  open("C:\\drives.xml", false);
  dialog_->next_pick = {0, -1};
  click(id_add_entry);
  // A picked device is appended: with three drives in the table it becomes the fourth, at position
  // 3, and is selected at once.
  ASSERT_EQ(editor_.table().drives().size(), 4u);
  EXPECT_EQ(editor_.table().drives()[3].name, "Picked");
  EXPECT_EQ(dialog_->drive_list()->GetSelection(), 3);
}

TEST_F(TableDialog, OkOnAMasterTableSortsAndRewritesIt) {
  // The entries are stored in the reverse of their sorted order, so a table rewritten unsorted
  // would fail the last check.
  write("tapedrv.xml", "<master_table><tapedrive_list>"
                       "<tape_drive mfg=\"SONY\" blocktype=\"any\"><name>b</name></tape_drive>"
                       "<tape_drive mfg=\"HP\" blocktype=\"any\"><name>a</name></tape_drive>"
                       "</tapedrive_list></master_table>\n");
  open("C:\\tapedrv.xml", true);
  click(wxID_OK);
  EXPECT_EQ(dialog_->finished, wxID_OK);
  EXPECT_EQ(qr::testing::xmllint_verdict(tables_ + "/tapedrv.xml"), "");
  drive_table back;
  ASSERT_TRUE(back.load("C:\\tapedrv.xml"));
  // Equal texts show that the editor's own table was sorted too, not just the copy in the file.
  EXPECT_EQ(back.to_xml(), editor_.table().to_xml());
  EXPECT_EQ(back.drives()[0].name, "a");
}

TEST_F(TableDialog, FailedSaveKeepsTheDialogOpen) {
  ASSERT_EQ(::mkdir((tables_ + "/locked").c_str(), 0700), 0);
  write("locked/drives.xml", user_table_body);
  // Without write permission on the folder no file can be created or replaced in it, while the
  // table can still be read by the open that follows.
  ASSERT_EQ(::chmod((tables_ + "/locked").c_str(), 0500), 0);
  open("C:\\locked\\drives.xml", false);
  if (::geteuid() == 0) {  // root writes into a read-only folder: take the folder away instead
    ::chmod((tables_ + "/locked").c_str(), 0700);
    // The table is already loaded, so taking the folder away affects nothing but the save.
    ASSERT_EQ(std::system(("rm -r '" + tables_ + "/locked'").c_str()), 0);
  }
  type(id_entry_name, "Edited");
  click(wxID_OK);
  ::chmod((tables_ + "/locked").c_str(), 0700);
  // finish was never called: a save that fails must not end the dialog, or the edit would be lost
  // with it.
  EXPECT_EQ(dialog_->finished, 0);
  ASSERT_EQ(dialog_->messages.size(), 1u);
  EXPECT_NE(dialog_->messages[0].find("could not be saved"), std::string::npos);
  EXPECT_EQ(editor_.table().drives()[0].name, "Edited");  // the edit is kept ...
  EXPECT_EQ(dialog_->tabs()->GetPageCount(), 1u);       // ... and still shown
  EXPECT_EQ(control<wxTextCtrl>(id_entry_name)->GetValue(), "Edited");
}

}  // namespace
}  // namespace qr::tapeconf_ui
