// The device view in the test's own process, against the real service of the harness and its
// emulated tape drive, changer and CD/DVD writer: the rows match GetDevices, Properties opens
// the device's pages and rebuilds the list and leaves the tape drive to a job, Eject and Erase
// reach the row's own drive, and a CD-R is refused and ejected. Message boxes are answered by
// a recorder.
//
// With QR_SCREENSHOTS naming a folder, the windows are saved there as PNG files.

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <map>
#include <optional>

#include "control/bus_names.h"
#include "control/event_sink.h"
#include "desktop/app/device_settings.h"
#include "desktop/app/job_request.h"
#include "desktop/app/options_record.h"
#include "desktop/app/size_text.h"
#include "desktop/backup/backup_devices.h"
#include "desktop/controls/flat_button.h"
#include "desktop/devices/device_texts.h"
#include "desktop/devices/window/device_properties_sheet.h"
#include "desktop/devices/window/device_view.h"
#include "desktop/devices/window/erase_disc_dialog.h"
#include "desktop/devices/window/tests/device_windows.h"
#include "desktop/harness/button_row_probe.h"
#include "desktop/harness/column_probe.h"
#include "desktop/harness/edge_probe.h"
#include "desktop/harness/job_wait.h"
#include "desktop/harness/toolkit_complaints.h"

namespace qr::desktop::devices::testing {
namespace {

// A CD-RW holding one closed session, so that an erase has something to remove.
constexpr char written_cdrw[] =
    "kind=cdrw\ncapacity=40000\ntracks=1\ntrack1=1 0 300 300 1\nclosed_sessions=1\n";

void screenshot(const std::string& name) {
  if (!std::getenv("QR_SCREENSHOTS")) return;
  wx_session::pump_for(milliseconds(300));
  gui_test::save_display(name);
}

// A prompt sink on a connection of its own, dispatched from the test's loop: the first device
// prompt of a job is kept unanswered until released, so that the job keeps running.
class held_prompt_sink : public control::event_sink {
 public:
  bool advise() {
    if (!client_.connect() ||
        client_.Advise(*this, "/org/quorlith/Quorkeeper/DeviceViewSink", cookie_) != 0)
      return false;
    _QR_ENVIRONMENT environment{};
    environment.pMsgProc = control::monitor_caller_tag;
    return client_.Open(environment) == control::s_ok;
  }
  ~held_prompt_sink() override {
    release();
    if (cookie_) client_.Unadvise(cookie_);
  }
  void CommandMsg(control::pending_prompt prompt) override {
    if (prompt.code() == 5 || held_) {
      prompt.answer(prompt.code() == 5 ? 0 : 2);
      return;
    }
    held_ = prompt;
  }
  bool holding() {
    client_.dispatch();
    return held_.has_value();
  }
  void release() {
    if (held_) held_->answer(2);
    held_.reset();
    client_.dispatch();
  }

 private:
  control::client client_;
  uint32_t cookie_ = 0;
  std::optional<control::pending_prompt> held_;
};

class DeviceView : public DeviceWindowTest {
 protected:
  void SetUp() override {
    DeviceWindowTest::SetUp();
    if (engine_) views_ = std::make_unique<view_maker>(*engine_, connection_);
  }
  device_view* make_view() { return views_->make(frame_); }
  // Starts an import from the harness's tape drive and waits until `sink` holds its first
  // prompt; false when the job was not started or ended without one.
  bool tape_import_asks(held_prompt_sink& sink) {
    const std::vector<int> tapes = tape_drives(engine_->devices);
    _QR_JOBINFO job{};
    if (tapes.empty() ||
        make_job_request("import", run_copy_reference(new_job_key()),
                         tape_address(engine_->devices, tapes.front()), job)
                .status != job_start_status::started ||
        send_job_request(*engine_, job).status != job_start_status::started)
      return false;
    const auto job_over = [&] {
      _QR_STATUS status{};
      return connection_.GetStatus(status) == control::s_ok && status.JobInProgress == 0;
    };
    wx_session::pump_until([&] { return sink.holding() || job_over(); }, gui_test::event_patience);
    return sink.holding();
  }

  std::unique_ptr<view_maker> views_;
};

TEST_F(DeviceView, TheCommandButtonsShareOneLookAndKeepApart) {
  device_view* view = make_view();
  view->Layout();
  gui_test::expect_command_buttons(*view, {"Properties...", "Refresh"}, "device view");
}

TEST_F(DeviceView, TheListKeepsTheEdgeOfEveryView) {
  device_view* view = make_view();
  view->Layout();
  gui_test::expect_list_at_window_edge(*view, *view->list(), "device view");
}

TEST_F(DeviceView, RowsMatchTheEnginesDevices) {
  device_view* view = make_view();
  _QR_DEVICES listed{};
  ASSERT_EQ(connection_.GetDevices(listed), control::s_ok);
  ASSERT_GT(listed.numdevices, 0);
  ASSERT_EQ(view->list()->GetItemCount(), listed.numdevices);
  const int tape = device_of({device_tape});
  const int writer = device_of({device_cd, device_dvd, device_cd_dvd});
  ASSERT_GE(tape, 0) << "the harness's tape drive";
  ASSERT_GE(writer, 0) << "the harness's CD/DVD writer";
  // Every row shows its device's name and type; the engine's list leaves the changer out
  // today, and shows it as a loader when it lists it.
  const std::map<int, std::string> words = {{device_removable, "Removable"},
                                            {device_disk, "Hard Drive"},
                                            {device_tape, "Tape Device"},
                                            {device_changer, "Tape Loader Device"},
                                            {device_cd, "CD-RW"},
                                            {device_dvd, "CD-RW"},
                                            {device_cd_dvd, "CD-RW"},
                                            {device_disk_other, "Mapped Network Drive"}};
  for (int i = 0; i < listed.numdevices; ++i) {
    const std::string name = field_text(listed.name[i]);
    EXPECT_NE(view->list()->GetItemText(i).ToStdString().find(name), std::string::npos) << i;
    EXPECT_EQ(view->list()->GetItemText(i, 1), words.at(listed.devtype[i])) << name;
    EXPECT_EQ(view->menu_at(i), listed.devtype[i] == device_changer ? device_menu::none
                                : is_cd_kind(listed.devtype[i])     ? device_menu::disc_tools
                                                                    : device_menu::properties)
        << name;
  }
  EXPECT_TRUE(view->properties_button()->IsShown());
  EXPECT_FALSE(view->properties_button()->IsEnabled());
  view->list()->SetItemState(writer, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  EXPECT_TRUE(wx_session::pump_until([&] { return view->properties_button()->IsEnabled(); }));
  // Names, sizes and free space show whole at the view's first size.
  gui_test::expect_list_columns_fit(*view->list(), "device list");
  screenshot("device_view");
}

// A right-click selects the row under the pointer before its menu opens, whichever half of the
// row the pointer is on: the menu is that row's, and its commands act on the selected row.
TEST_F(DeviceView, TheRowUnderThePointerIsSelectedForItsMenu) {
  device_view* view = make_view();
  wx_session::pump_for(milliseconds(200));
  wxListCtrl* list = view->list();
  ASSERT_GE(list->GetItemCount(), 3);
  for (long row = 0; row < list->GetItemCount(); ++row) {
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(row, rect));
    for (int y : {rect.y + 2, rect.y + rect.height / 2, rect.GetBottom() - 2}) {
      const wxPoint screen = list->ClientToScreen(wxPoint(rect.x + 20, y));
      EXPECT_EQ(view->select_row_under(screen), row) << "y " << y - rect.y;
      EXPECT_EQ(view->first_selected(), row);
      EXPECT_EQ(list->GetSelectedItemCount(), 1);
    }
  }
  // Below the last row: no row, and the selection stays.
  wxRect last;
  ASSERT_TRUE(list->GetItemRect(list->GetItemCount() - 1, last));
  EXPECT_EQ(view->select_row_under(list->ClientToScreen(wxPoint(20, last.GetBottom() + 30))), -1);
  EXPECT_EQ(view->first_selected(), list->GetItemCount() - 1);
}

TEST_F(DeviceView, AnEmptyListHidesPropertiesAndRefreshAsksTheEngineAgain) {
  engine_->devices = {};
  device_view* view = make_view();
  ASSERT_EQ(view->list()->GetItemCount(), 1);
  EXPECT_EQ(view->list()->GetItemText(0), text::no_devices);
  EXPECT_FALSE(view->properties_button()->IsShown());
  view->list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  wx_session::pump_for(milliseconds(100));
  EXPECT_FALSE(view->properties_button()->IsEnabled());
  view->refresh();
  EXPECT_GT(view->list()->GetItemCount(), 1);
  EXPECT_TRUE(view->properties_button()->IsShown());
}

TEST_F(DeviceView, PropertiesShowsTheDevicesPagesAndRebuildsTheList) {
  device_view* view = make_view();
  const int writer = device_of({device_cd, device_dvd, device_cd_dvd});
  const int tape = device_of({device_tape});
  ASSERT_GE(writer, 0);
  ASSERT_GE(tape, 0);
  for (const int row : {writer, tape}) {
    view->list()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    std::vector<std::string> titles;
    std::string type, location, note;
    bool note_above_tabs = false;
    modal_watcher watcher(
        [&](wxDialog& dialog) {
          auto* sheet = dynamic_cast<device_properties_sheet*>(&dialog);
          if (!sheet) return true;
          if (wxWindow* n = sheet->note()) {
            note = static_cast<wxStaticText*>(n)->GetLabel().ToStdString();
            note_above_tabs =
                n->IsShown() && n->GetRect().GetBottom() < sheet->GetBookCtrl()->GetRect().GetTop();
          }
          // Every tab is shown once: GTK lays each out at the size the sheet gives it.
          for (size_t i = 0; i < sheet->GetBookCtrl()->GetPageCount(); ++i) {
            titles.push_back(sheet->GetBookCtrl()->GetPageText(i).ToStdString());
            sheet->GetBookCtrl()->SetSelection(i);
            wx_session::pump_for(milliseconds(50));
          }
          sheet->GetBookCtrl()->SetSelection(0);
          type = sheet->info_panels().front()->value_of("Type:");
          location = sheet->info_panels().front()->value_of("Location:");
          screenshot(row == writer ? "device_properties_cd" : "device_properties_tape");
          return true;
        },
        wxID_CANCEL);
    const int complaints_before = gui_test::toolkit_complaints();
    view->properties(row);
    EXPECT_TRUE(watcher.seen());
    EXPECT_EQ(gui_test::toolkit_complaints(), complaints_before)
        << "GTK complained while laying out the sheet's pages";
    // The note Global Settings shows stands above the tabs here too.
    EXPECT_NE(note.find("NOTE:  Changes made do not take effect"), std::string::npos) << note;
    EXPECT_TRUE(note_above_tabs);
    if (row == writer) {
      EXPECT_EQ(titles, (std::vector<std::string>{"General", "Drive Information",
                                                  "Media Information", "Device Settings"}));
      EXPECT_EQ(type, "CD-RW");
    } else {
      EXPECT_EQ(titles, (std::vector<std::string>{"General", "Drive Information",
                                                  "Media Information", "Tape Settings"}));
      const _QR_DEVICES& d = engine_->devices;
      EXPECT_EQ(location, "ID " + std::to_string(d.id[tape]) + ", LUN " +
                              std::to_string(d.lun[tape]) + ", Bus " + std::to_string(d.bus[tape]));
    }
    // The list was rebuilt from the engine's answer: nothing stays selected.
    EXPECT_EQ(view->first_selected(), -1);
    EXPECT_FALSE(view->properties_button()->IsEnabled());
  }
}

// With neither the tape drive nor the changer holding a tape, the drive's Properties leave it
// to a tape job: an import started afterwards loads the blank tape then put into the changer
// and asks about it. Before, the look at the drive's tape waited half a minute for one, past
// the view's call, with the drive reserved, and the import failed at once ("Couldn't open
// tape device") without asking.
TEST_F(DeviceView, TheTapesPropertiesLeaveTheDriveToATapeJob) {
  ASSERT_TRUE(gui_test::job_ends(connection_));
  const std::string drive = harness("devices/drive"), changer = harness("devices/changer");
  const auto slot = [&](int i) { return changer + "/slot" + std::to_string(i) + ".tap"; };
  for (int i : {0, 1}) std::filesystem::remove(slot(i));
  device_view* view = make_view();
  const int tape = device_of({device_tape});
  ASSERT_GE(tape, 0);
  modal_watcher watcher([](wxDialog&) { return true; }, wxID_CANCEL);
  view->properties(tape);
  EXPECT_TRUE(watcher.seen());

  std::ofstream(slot(0)).flush();
  held_prompt_sink sink;
  ASSERT_TRUE(sink.advise());
  EXPECT_TRUE(tape_import_asks(sink)) << "the import ended without asking for its tape";
  sink.release();
  EXPECT_TRUE(gui_test::job_ends(connection_));
  // The harness's tapes as it started: the drive empty, a blank tape in each slot.
  for (const std::string& file :
       {drive + "/medium.tap", drive + "/state.txt", changer + "/state.txt"})
    std::filesystem::remove(file);
  for (int i : {0, 1}) std::ofstream(slot(i)).flush();
}

TEST_F(DeviceView, EjectReachesTheRowsDrive) {
  insert(written_cdrw);
  ASSERT_FALSE(tray_open());
  device_view* view = make_view();
  const int writer = device_of({device_cd, device_dvd, device_cd_dvd});
  ASSERT_GE(writer, 0);
  EXPECT_EQ(engine_->devices.id[writer], writer_drive());
  const wxString size_with_disc = view->list()->GetItemText(writer, 2);
  view->eject(writer);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_TRUE(tray_open());
  // The row says what the drive holds now, as the service reads it anew.
  _QR_DEVICES now{};
  ASSERT_EQ(connection_.GetDevices(now), control::s_ok);
  put_device_request(now, refresh_one_device, writer);
  ASSERT_EQ(connection_.GetDevices(now), control::s_ok);
  EXPECT_EQ(view->list()->GetItemText(writer, 1).utf8_string(), cd_media_type(now.caps[writer]));
  EXPECT_EQ(view->list()->GetItemText(writer, 2).utf8_string(), FormatSizeText(now.totspace[writer]));
  EXPECT_NE(view->list()->GetItemText(writer, 2), size_with_disc);
  EXPECT_TRUE(view->list()->GetItemState(writer, wxLIST_STATE_SELECTED));
  // A row whose device is no disc drive finds no disc.
  view->eject(device_of({device_tape}));
  EXPECT_EQ(messages_, (std::vector<std::string>{text::no_disc_information}));
}

TEST_F(DeviceView, QuickAndFullEraseEndWithAnEmptyDiscAndTheNewFreeSpace) {
  const int writer = device_of({device_cd, device_dvd, device_cd_dvd});
  ASSERT_GE(writer, 0);
  for (const bool quick : {true, false}) {
    SCOPED_TRACE(quick ? "quick" : "full");
    insert(written_cdrw);
    ASSERT_TRUE(own_disc().OpenDrive(writer_drive()));
    ASSERT_FALSE(own_disc().IsDiscEmpty());
    device_view* view = make_view();
    std::string final_status;
    modal_watcher watcher(erase_to_end(quick, final_status, [] { screenshot("erase_disc"); }),
                          wxID_OK);
    view->erase(writer);
    EXPECT_EQ(final_status, "Erase complete");
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(tray_open());  // ejected at the end
    EXPECT_EQ(view->list()->GetItemText(writer), field_text(engine_->devices.name[writer]));
    EXPECT_EQ(view->list()->GetItemText(writer, 2), view->list()->GetItemText(writer, 3));
    own_disc().Load();
    EXPECT_TRUE(own_disc().IsDiscEmpty());
    view->Destroy();
  }
}

TEST_F(DeviceView, ACdRCannotBeErasedAndIsEjected) {
  insert("kind=cdr\ncapacity=40000\n");
  device_view* view = make_view();
  const int writer = device_of({device_cd, device_dvd, device_cd_dvd});
  ASSERT_GE(writer, 0);
  answer_ = [](const std::string&, long) { return wxID_CANCEL; };
  modal_watcher watcher(
      [&](wxDialog& dialog) {
        if (auto* erase = dynamic_cast<erase_disc_dialog*>(&dialog)) erase->press();
        return false;  // the dialog ends itself after the refusal
      },
      wxID_CANCEL);
  view->erase(writer);
  EXPECT_EQ(messages_, (std::vector<std::string>{text::cd_r_not_erasable}));
  EXPECT_TRUE(tray_open());
}

TEST_F(DeviceView, EraseAndEjectAreRefusedWhileAJobRuns) {
  insert(written_cdrw);
  ASSERT_TRUE(gui_test::job_ends(connection_));
  // A blank tape: the import asks what to do with it, and the sink keeps the question.
  const std::string tape = harness("devices/drive/medium.tap");
  std::ofstream(tape).flush();
  held_prompt_sink sink;
  ASSERT_TRUE(sink.advise());
  ASSERT_TRUE(tape_import_asks(sink));

  device_view* view = make_view();
  const int writer = device_of({device_cd, device_dvd, device_cd_dvd});
  ASSERT_GE(writer, 0);
  modal_watcher watcher([](wxDialog&) { return true; }, wxID_CANCEL);
  view->erase(writer);
  view->eject(writer);
  EXPECT_FALSE(watcher.seen());
  EXPECT_EQ(messages_, (std::vector<std::string>{text::job_uses_drives, text::job_uses_drives}));
  EXPECT_FALSE(tray_open());

  sink.release();
  EXPECT_TRUE(gui_test::job_ends(connection_));
  std::filesystem::remove(tape);
}

}  // namespace
}  // namespace qr::desktop::devices::testing
