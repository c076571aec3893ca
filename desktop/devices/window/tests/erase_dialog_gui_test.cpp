// The Erase Disc dialog in the test's own process, erasing the harness's emulated writer
// through its service: with the tray empty, the request to insert a disc comes back on a timer
// while the window keeps answering the display (moved by xdotool between two requests), and
// once a disc is in, the erase runs to its end.

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "desktop/devices/device_texts.h"
#include "desktop/devices/window/erase_disc_dialog.h"
#include "desktop/devices/window/tests/device_windows.h"

namespace qr::desktop::devices::testing {
namespace {

using EraseDialog = DeviceWindowTest;

TEST_F(EraseDialog, OpensWithNeitherEraseChosenAndNamesItsDrive) {
  service_disc_access disc(connection_);
  auto* dialog = new erase_disc_dialog(frame_, writer_drive(), disc, "E: QUORLITH DVD WRITER");
  dialog->Show();
  ASSERT_TRUE(wx_session::pump_until([&] { return dialog->IsShownOnScreen(); }));
  EXPECT_FALSE(dialog->quick()->GetValue());
  EXPECT_FALSE(dialog->full()->GetValue());
  EXPECT_TRUE(dialog->quick()->IsShown());
  EXPECT_TRUE(dialog->full()->IsShown());
  auto* drive = dynamic_cast<wxStaticText*>(dialog->FindWindow(erase_disc_dialog::drive_label_id));
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(drive->GetLabel(), "Drive: E: QUORLITH DVD WRITER");
  dialog->Destroy();
}

TEST_F(EraseDialog, TheNoDiscPromptRepeatsWhileTheWindowStaysResponsive) {
  insert("");
  int prompts = 0;
  answer_ = [&](const std::string& text, long) {
    if (text == text::insert_disc) ++prompts;
    return wxID_OK;
  };
  service_disc_access disc(connection_);
  auto* dialog = new erase_disc_dialog(frame_, writer_drive(), disc);
  dialog->Show();
  ASSERT_TRUE(wx_session::pump_until([&] { return dialog->IsShownOnScreen(); }));
  dialog->press();
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(dialog->insert_wait_running());
  // The kind of erase was taken at Start: it is not offered while the erase goes on.
  EXPECT_FALSE(dialog->quick()->IsEnabled());
  EXPECT_FALSE(dialog->full()->IsEnabled());

  // While it waits for the next check, the window follows a move the display asks for.
  const std::vector<unsigned long> windows = gui_test::find_windows(
      "^" + std::string(text::erase_caption) + "$", gui_test::event_patience);
  ASSERT_FALSE(windows.empty());
  const wxPoint before = dialog->GetScreenPosition();
  gui_test::output_of({"xdotool", "windowmove", std::to_string(windows.front()),
                       std::to_string(before.x + 40), std::to_string(before.y + 30)});
  EXPECT_TRUE(wx_session::pump_until([&] { return dialog->GetScreenPosition() != before; },
                                     gui_test::event_patience));
  EXPECT_EQ(prompts, 1);

  EXPECT_TRUE(wx_session::pump_until([&] { return prompts >= 2; }, gui_test::event_patience));
  EXPECT_TRUE(dialog->insert_wait_running());

  // A disc goes in: the next check finds it and erases it.
  insert("kind=cdrw\ncapacity=40000\n");
  EXPECT_TRUE(wx_session::pump_until([&] { return dialog->button()->IsEnabled(); },
                                     gui_test::event_patience));
  EXPECT_EQ(dialog->button()->GetLabel(), "Ok");
  EXPECT_EQ(dialog->status(), "Erase complete");
  dialog->press();
  EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
  dialog->Destroy();
}

TEST_F(EraseDialog, CancelAtTheNoDiscPromptEndsTheDialog) {
  insert("");
  answer_ = [](const std::string&, long) { return wxID_CANCEL; };
  service_disc_access disc(connection_);
  auto* dialog = new erase_disc_dialog(frame_, writer_drive(), disc);
  dialog->Show();
  dialog->press();
  EXPECT_EQ(messages_, (std::vector<std::string>{text::insert_disc}));
  EXPECT_FALSE(dialog->insert_wait_running());
  EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
  dialog->Destroy();
}

TEST_F(EraseDialog, TheCloseBoxEndsItWithCancel) {
  insert("kind=cdrw\ncapacity=40000\n");
  service_disc_access disc(connection_);
  auto* dialog = new erase_disc_dialog(frame_, writer_drive(), disc);
  dialog->Show();
  dialog->Close();
  EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
  EXPECT_TRUE(messages_.empty());
  dialog->Destroy();
}

}  // namespace
}  // namespace qr::desktop::devices::testing
