// The editor as a member of "quorkeeper" starts it on an installed system: the test runs as the
// member harness's member, whose scan opens none of the devices (they are root's, opened by the
// service). The pane says so and what she may do, in place of empty pages, and so does Add
// entry's dialog in place of its empty lists; nothing is offered to delete.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/stattext.h>

#include <memory>

#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "foundation/app_context.h"
#include "tapeconf/table_editor.h"
#include "tapeconf/window/add_dialogs.h"
#include "tapeconf/window/table_dialog.h"

namespace qr::tapeconf_ui {
namespace {

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);

TEST(MemberTapeconf, TheScanFindsNoneOfTheServicesDevicesAndThePaneSaysWhy) {
  ASSERT_TRUE(qr::gui_test::wx_test_environment::ready()) << "no display";
  ASSERT_NE(std::getenv("QR_HARNESS_MEMBER"), nullptr) << "the member harness's test";
  ASSERT_NE(::geteuid(), 0u) << "runs as the member";
  app_context context(unistr("tapeconf"));
  table_editor editor;
  editor.start(read_command_line(""));
  ASSERT_TRUE(editor.table().drives().empty()) << "the member opened a drive of the service's";
  auto dialog = std::make_unique<table_dialog>(nullptr, editor);
  dialog->Show();
  qr::gui_test::wx_session::pump_until([&] { return dialog->IsShownOnScreen(); });
  auto* note = dynamic_cast<wxStaticText*>(dialog->FindWindow(id_pane_note));
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->IsShown());
  const std::string text = note->GetLabel().utf8_string();
  EXPECT_EQ(text.rfind("No tape drive or media changer was found that you may open.", 0), 0u)
      << text;
  EXPECT_NE(text.find("running this editor as root"), std::string::npos) << text;
  EXPECT_FALSE(dialog->tabs()->IsShown());
  EXPECT_FALSE(dialog->FindWindow(id_entry_name)->IsEnabled());
  EXPECT_FALSE(dialog->FindWindow(id_delete_entry)->IsEnabled());
  // Add entry's dialog says the same in place of its lists, and adds nothing.
  EXPECT_TRUE(dialog->FindWindow(id_add_entry)->IsEnabled());
  {
    add_device_dialog add(dialog.get(), editor.picks(), editor.picks_note());
    auto* said = dynamic_cast<wxStaticText*>(add.FindWindow(id_picks_note));
    ASSERT_NE(said, nullptr) << "the dialog says nothing of its empty lists";
    wxString picks_text = said->GetLabel();
    picks_text.Replace("\n", " ");  // as broken to the dialog's width
    EXPECT_NE(picks_text.Find("that you may open"), wxNOT_FOUND) << picks_text;
    EXPECT_FALSE(add.FindWindow(id_pick_drives)->IsShown());
    EXPECT_FALSE(add.FindWindow(wxID_OK)->IsEnabled());
  }
  dialog.reset();
  qr::gui_test::wx_session::pump_for(std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace qr::tapeconf_ui
