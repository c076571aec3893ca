// The options sheet under a display, in each of its contexts, driven by the command events its
// controls send; message boxes are answered by a recorder.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "desktop/app/options_registry.h"
#include "desktop/app/registry_key.h"
#include "desktop/app/tests/desktop_fixture.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/main_frame.h"
#include "desktop/app/window/main_view.h"
#include "desktop/controls/window_spacing.h"
#include "desktop/harness/column_probe.h"
#include "desktop/harness/gtk_probe.h"
#include "desktop/harness/scripted_files.h"
#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "desktop/options/option_texts.h"
#include "desktop/options/window/custom_pages.h"
#include "desktop/options/window/device_panels.h"
#include "desktop/options/window/devices_page.h"
#include "desktop/options/window/disk_properties_dialog.h"
#include "desktop/options/window/email_dialog.h"
#include "desktop/options/window/filters_page.h"
#include "desktop/options/window/option_message.h"
#include "desktop/options/window/option_page.h"
#include "desktop/options/window/program_options_sheet.h"
#include "foundation/tests/python_peer.h"
#include "platform/fs/special_folders.h"

namespace qr::desktop::options {
namespace {

bool wx_ready() { return qr::gui_test::wx_test_environment::ready(); }
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);

template <class T>
T* find(wxWindow* in, int id) {
  auto* w = dynamic_cast<T*>(in->FindWindow(id));
  EXPECT_NE(w, nullptr) << "no control " << id;
  return w;
}

// Ticks or unticks a box, or checks a radio, as a click does.
void click(wxWindow* in, int id, bool value = true) {
  wxWindow* w = in->FindWindow(id);
  ASSERT_NE(w, nullptr) << id;
  wxEventType type = wxEVT_CHECKBOX;
  if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
    box->SetValue(value);
  } else if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
    radio->SetValue(true);
    type = wxEVT_RADIOBUTTON;
  }
  wxCommandEvent e(type, id);
  e.SetEventObject(w);
  e.SetInt(value);
  w->GetEventHandler()->ProcessEvent(e);
}

void press(wxWindow* in, int id) {
  wxWindow* w = in->FindWindow(id);
  ASSERT_NE(w, nullptr) << id;
  wxCommandEvent e(wxEVT_BUTTON, id);
  e.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(e);
}

void choose(wxWindow* in, int id, int row) {
  auto* choice = find<wxChoice>(in, id);
  choice->SetSelection(row);
  wxCommandEvent e(wxEVT_CHOICE, id);
  e.SetEventObject(choice);
  e.SetInt(row);
  choice->GetEventHandler()->ProcessEvent(e);
}

std::map<std::string, std::string> files_under(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out[e.path().string()] = qr::testing::read_file(e.path().string());
  return out;
}

// Runs `steps` from a timer while a modal loop turns, each once the one before it has
// answered true; a loop still turning after the harness's patience has its modal dialog
// ended with wxID_ABORT, so that a key that never took fails the test rather than hanging it.
class modal_steps : public wxTimer {
 public:
  explicit modal_steps(std::vector<std::function<bool()>> steps)
      : steps_(std::move(steps)),
        end_(std::chrono::steady_clock::now() + qr::gui_test::event_patience) {
    Start(20);
  }
  size_t done() const { return done_; }
  void Notify() override {
    if (done_ < steps_.size() && steps_[done_]()) ++done_;
    if (std::chrono::steady_clock::now() < end_) return;
    Stop();
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal())
        dialog->EndModal(wxID_ABORT);
  }

 private:
  std::vector<std::function<bool()>> steps_;
  size_t done_ = 0;
  std::chrono::steady_clock::time_point end_;
};

email_dialog* open_email_dialog() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* mail = dynamic_cast<email_dialog*>(w); mail && mail->IsModal()) return mail;
  return nullptr;
}

class OptionsSheet : public DesktopFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wx_ready()) << "no display: window tests run in the harness (ctest -L desktop)";
    DesktopFixture::SetUp();
    set_message_hook([this](const std::string& text, long style) {
      messages.push_back(text);
      if (style == retry_style) return int(next_retry ? wxID_YES : wxID_NO);
      return int(style & wxYES_NO ? next_answer : wxID_OK);
    });
    LoadDefaultOptions(defaults);
    job = defaults;
    devices.numdevices = 3;
    std::strcpy(devices.name[0], "C:\\");
    devices.devtype[0] = device_disk;
    std::strcpy(devices.name[1], "Writer");
    devices.devtype[1] = device_cd_dvd;
    devices.maxspeed[1] = 16;
    devices.dwMaxSpeed[1] = 2822;
    std::strcpy(devices.name[2], "Tape");
    devices.devtype[2] = device_tape;
    default_table = empty_device_table();
    job_table = empty_device_table();
    BuildDefaultDeviceInfo(default_table, devices);
    session.default_options = &defaults;
    session.job_options = &job;
    session.default_devices = &default_table;
    session.job_devices = &job_table;
    session.devices = &devices;
  }
  void TearDown() override {
    if (!wx_ready()) return;
    sheet.reset();
    set_message_hook(nullptr);
    DesktopFixture::TearDown();
  }

  program_options_sheet& open(sheet_context context, const std::string& name = "Nightly",
                              int device = -1) {
    sheet = std::make_unique<program_options_sheet>(nullptr, context, session, name, device);
    sheet->Show();
    qr::gui_test::wx_session::pump_for(std::chrono::milliseconds(50));
    return *sheet;
  }
  option_page* show(page_kind kind) {
    option_page* p = sheet->page(kind);
    if (!p) return nullptr;
    for (size_t i = 0; i < sheet->pages().size(); ++i)
      if (sheet->pages()[i] == p) sheet->GetBookCtrl()->SetSelection(i);
    return p;
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < sheet->GetBookCtrl()->GetPageCount(); ++i)
      out.push_back(sheet->GetBookCtrl()->GetPageText(i).utf8_string());
    return out;
  }

  OptionsRecord defaults, job;
  DeviceSettingsTable default_table{}, job_table{};
  _QR_DEVICES devices{};
  option_session session;
  std::unique_ptr<program_options_sheet> sheet;
  std::vector<std::string> messages;
  int next_answer = wxID_YES;
  bool next_retry = false;
};

TEST_F(OptionsSheet, EachContextOpensWithItsPagesAndNote) {
  struct row {
    sheet_context context;
    int kind;
    std::vector<std::string> pages;
    std::string caption;
    bool note;
  };
  const row rows[] = {
      {sheet_context::global_settings, device_disk,
       {"Backup", "Restore", "Notification", "Filters", "Encryption", "Anti-Virus", "Devices",
        "Custom", "Database Utilities"},
       "Global Settings", true},
      {sheet_context::backup_job, device_changer,
       {"Backup", "Notification", "Filters", "Encryption", "Anti-Virus", "Custom"},
       "Properties for Backup Job:  Nightly", false},
      {sheet_context::restore, device_disk, {"Restore", "Notification", "Anti-Virus", "Custom"},
       "Properties for Restore:  Backup Job - ", false},
      {sheet_context::device_properties, device_tape, {"Tape Settings"}, "Nightly Properties",
       true},
      {sheet_context::device_properties, device_cd_dvd, {"Device Settings"},
       "Nightly Properties", true},
  };
  for (const row& r : rows) {
    session.destination_kind = r.kind;
    open(r.context, "Nightly", r.kind == device_tape ? 2 : 1);
    EXPECT_EQ(titles(), r.pages);
    EXPECT_EQ(sheet->GetTitle().utf8_string(), r.caption);
    EXPECT_EQ(sheet->note() != nullptr, r.note);
    if (r.note) {
      auto* note = dynamic_cast<wxStaticText*>(sheet->note());
      EXPECT_NE(note->GetLabel().Find("NOTE:  Changes made"), wxNOT_FOUND);
    }
    EXPECT_EQ(session.job_settings, r.context == sheet_context::backup_job);
    EXPECT_EQ(sheet->FindWindow(wxID_APPLY), nullptr);
    sheet->finish_cancel();
    sheet.reset();
  }
}

TEST_F(OptionsSheet, EveryTabShowsAtTheSheetsSize) {
  // Global Settings has the most pages; the job sheets the longest captions.
  const std::pair<sheet_context, int> sheets[] = {
      {sheet_context::global_settings, device_disk},
      {sheet_context::backup_job, device_changer},
      {sheet_context::restore, device_disk},
  };
  for (const auto& [context, kind] : sheets) {
    session.destination_kind = kind;
    open(context);
    auto* book = dynamic_cast<wxNotebook*>(sheet->GetBookCtrl());
    ASSERT_NE(book, nullptr);
    // The tab row is laid out in one pass: once the first tab shows, the others are placed.
    ASSERT_TRUE(qr::gui_test::wx_session::pump_until(
        [&] { return sheet->IsShownOnScreen() && qr::gui_test::notebook_tab_shown(*book, 0); }));
    for (size_t i = 0; i < book->GetPageCount(); ++i)
      EXPECT_TRUE(qr::gui_test::notebook_tab_shown(*book, i))
          << sheet->GetTitle() << ": " << book->GetPageText(i) << " behind the scroll arrow";
    sheet->finish_cancel();
    sheet.reset();
  }
}

// Each page's controls keep the inner border every dialog keeps, not a few pixels of their own.
TEST_F(OptionsSheet, EveryPageKeepsTheInnerBorderOfEveryDialog) {
  open(sheet_context::global_settings);
  const int edge = sheet->FromDIP(window_edge);
  for (size_t i = 0; i < sheet->pages().size(); ++i) {
    option_page* page = sheet->pages()[i];
    sheet->GetBookCtrl()->SetSelection(i);
    ASSERT_TRUE(qr::gui_test::wx_session::pump_until([&] { return page->IsShownOnScreen(); }));
    page->Layout();
    for (const wxWindow* child : page->GetChildren()) {
      if (!child->IsShown()) continue;
      EXPECT_GE(child->GetPosition().x, edge) << page->title() << ": " << child->GetLabel();
      EXPECT_GE(child->GetPosition().y, edge) << page->title() << ": " << child->GetLabel();
    }
  }
}

// Global Settings, the sheet of the most pages, is no wider than the frame it opens over (at
// the frame's first size, which a 1024 x 768 screen holds); the E-mail Settings it opens stay
// inside the frame wherever the sheet was moved, with their text off the dialog's edges.
TEST_F(OptionsSheet, GlobalSettingsAndEmailSettingsFitTheFrame) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Quorkeeper", wxPoint(0, 0),
                            wxSize(main_frame_width, main_frame_height));
  frame->Show();
  sheet = std::make_unique<program_options_sheet>(frame, sheet_context::global_settings, session,
                                                  "Nightly", -1);
  sheet->Show();
  ASSERT_TRUE(qr::gui_test::wx_session::pump_until([&] { return sheet->IsShownOnScreen(); }));
  EXPECT_LE(sheet->GetSize().x, frame->GetSize().x);
  EXPECT_LE(sheet->GetSize().y, frame->GetSize().y);
  EXPECT_LE(sheet->GetSize().x, 1024);
  // The user moved the sheet down, as far as the frame shows it.
  sheet->Move(frame->GetScreenRect().GetBottomLeft() - wxPoint(0, sheet->GetSize().y / 2));
  {
    email_dialog mail(sheet.get(), defaults);
    mail.Show();
    const wxRect room = frame->GetScreenRect();
    // Placed once the toolkit has given it its size.
    qr::gui_test::wx_session::pump_until(
        [&] { return mail.IsShownOnScreen() && room.Contains(mail.GetScreenRect()); });
    const wxRect place = mail.GetScreenRect();
    EXPECT_TRUE(room.Contains(place))
        << "frame " << room.x << "," << room.y << " " << room.width << "x" << room.height
        << "; E-mail Settings " << place.x << "," << place.y << " " << place.width << "x"
        << place.height;
    const int edge = mail.FromDIP(window_edge);
    for (int id : {1342, 1475, 1563, 1741}) {
      const wxWindow* text = mail.FindWindow(id);
      ASSERT_NE(text, nullptr) << id;
      EXPECT_GE(text->GetPosition().x, edge) << id;
      EXPECT_GE(text->GetPosition().y, edge) << id;
      EXPECT_LE(text->GetRect().GetRight(), mail.GetClientSize().x - edge) << id;
    }
  }
  sheet->finish_cancel();
  sheet.reset();
  frame->Destroy();
  qr::gui_test::wx_session::pump_for(std::chrono::milliseconds(50));
}

TEST_F(OptionsSheet, CancelLeavesTheRegistryFileByteIdenticalAndRereadsTheDeviceTable) {
  ASSERT_TRUE(SaveDefaultOptions(defaults, nullptr, &default_table));
  const auto before = files_under(registry_);
  const std::string devinfo = read(default_device_info_path());
  open(sheet_context::global_settings);
  for (page_kind kind : sheet_pages(sheet_context::global_settings)) show(kind);
  click(sheet->page(page_kind::database_utilities), 1563, true);
  option_page* devices_tab = show(page_kind::devices);
  choose(devices_tab, 1671, 0);
  default_table[0].free_mb = 1;  // edited in memory
  sheet->finish_cancel();
  EXPECT_EQ(files_under(registry_), before);
  EXPECT_EQ(default_table[0].free_mb, 200);  // re-read from its file
  EXPECT_EQ(read(default_device_info_path()), devinfo);
}

TEST_F(OptionsSheet, OkStoresTheRadioIdsAndSavesTheDefaults) {
  open(sheet_context::global_settings);
  option_page* restore = show(page_kind::restore);
  click(restore, restore_overwrite_always);
  click(restore, restore_to_temporary);
  ASSERT_TRUE(find<wxTextCtrl>(restore, 1223)->IsShown());
  find<wxTextCtrl>(restore, 1223)->SetValue("");
  // An empty temporary location keeps the user on the page.
  EXPECT_FALSE(sheet->finish_ok());
  EXPECT_EQ(messages, (std::vector<std::string>{message_text(48)}));
  find<wxTextCtrl>(restore, 1223)->SetValue("C:\\restored");
  option_page* virus = show(page_kind::anti_virus);
  click(virus, 1276, true);
  click(virus, virus_ignore);
  ASSERT_TRUE(sheet->finish_ok());
  ASSERT_TRUE(SaveDefaultOptions(defaults));  // as the main frame does after OK

  OptionsRecord saved;
  LoadDefaultOptions(saved);
  EXPECT_EQ(saved.Restore_File_Exist, 1218);
  EXPECT_EQ(saved.Restore_Place, 1221);
  EXPECT_EQ(saved.Restore_Tmp_Loc, "C:\\restored");
  EXPECT_EQ(saved.Virus_Action, 1286);
  EXPECT_EQ(saved.Virus_Enabled, 1);
}

TEST_F(OptionsSheet, EncryptionRefusesABadKeyAndUntickedStoresEmpty) {
  session.destination_kind = device_disk;
  open(sheet_context::backup_job);
  option_page* page = show(page_kind::encryption);
  click(page, 1267, true);
  find<wxTextCtrl>(page, 1287)->SetValue("abcdefg");
  find<wxTextCtrl>(page, 1289)->SetValue("abcdefg");
  EXPECT_FALSE(page->leave());
  EXPECT_EQ(messages.back(), message_text(431));
  EXPECT_TRUE(find<wxStaticText>(page, 1636)->IsShown());
  find<wxTextCtrl>(page, 1287)->SetValue("Abcdefgh");
  find<wxTextCtrl>(page, 1289)->SetValue("abcdefgh");
  EXPECT_FALSE(page->leave());
  EXPECT_EQ(messages.back(), message_text(47));
  click(page, 1267, false);
  ASSERT_TRUE(sheet->finish_ok());
  EXPECT_EQ(job.Backup_Encrypt_Files, 0);
  EXPECT_EQ(job.Secret_Key, "");
}

TEST_F(OptionsSheet, RestoreSheetsCustomPageChangesOnlyTheJobRecord) {
  defaults.Res_Run_Before = "C:\\default.sh";
  job.Res_Run_Before = "C:\\job.sh";
  open(sheet_context::restore);
  option_page* page = show(page_kind::custom_restore);
  EXPECT_EQ(find<wxTextCtrl>(page, 1682)->GetValue(), "C:\\job.sh");
  find<wxTextCtrl>(page, 1682)->SetValue("C:\\other.sh");
  ASSERT_TRUE(sheet->finish_ok());
  EXPECT_EQ(job.Res_Run_Before, "C:\\other.sh");
  EXPECT_EQ(defaults.Res_Run_Before, "C:\\default.sh");
}

// The text at the head of a Custom page shows whole in every sheet that has one, the
// narrowest (the restore sheet's) too: it wraps within the page, and every line of it has
// room in the height the page gives it.
TEST_F(OptionsSheet, CustomPagesShowTheirWholeText) {
  struct row {
    sheet_context context;
    page_kind kind;
  };
  for (const row& r : {row{sheet_context::restore, page_kind::custom_restore},
                       row{sheet_context::backup_job, page_kind::custom_backup},
                       row{sheet_context::global_settings, page_kind::custom_backup_restore}}) {
    open(r.context);
    option_page* page = show(r.kind);
    ASSERT_NE(page, nullptr);
    qr::gui_test::wx_session::pump_for(std::chrono::milliseconds(100));
    wxStaticText* intro = nullptr;
    for (wxWindow* child : page->GetChildren())
      if (!intro) intro = dynamic_cast<wxStaticText*>(child);
    ASSERT_NE(intro, nullptr);
    EXPECT_NE(intro->GetLabel().Find("operation."), wxNOT_FOUND) << intro->GetLabel();
    const wxRect at = qr::gui_test::allocated_rect(*intro, *page);
    ASSERT_FALSE(at.IsEmpty());
    const wxSize needs = intro->GetBestSize();
    EXPECT_LE(at.GetRight(), page->GetClientSize().x) << intro->GetLabel();
    EXPECT_GE(at.width, needs.x) << intro->GetLabel();
    EXPECT_GE(at.height, needs.y) << intro->GetLabel();
    sheet->finish_cancel();
    sheet.reset();
  }
}

// The boxes and radios of `in`, however deep, that GTK placed narrower than they need (it
// then fails its own assertions as it lays them out: "gtk_box_gadget_distribute: assertion
// 'size >= 0' failed in GtkRadioButton"), each by its label.
void squeezed_buttons(wxWindow* in, wxWindow* top, std::vector<std::string>& found) {
  for (wxWindow* child : in->GetChildren()) {
    if (!child->IsShown()) continue;
    if (dynamic_cast<wxCheckBox*>(child) || dynamic_cast<wxRadioButton*>(child)) {
      const wxRect at = qr::gui_test::allocated_rect(*child, *top);
      if (at.width < child->GetBestSize().x) found.push_back(child->GetLabel().utf8_string());
    }
    squeezed_buttons(child, top, found);
  }
}

// Every page of every sheet has the room its boxes and radios need.
TEST_F(OptionsSheet, EveryPageOfEverySheetFitsItsControls) {
  struct row {
    sheet_context context;
    int kind;
  };
  for (const row& r : {row{sheet_context::restore, device_disk},
                       row{sheet_context::global_settings, device_disk},
                       row{sheet_context::backup_job, device_changer},
                       row{sheet_context::device_properties, device_tape},
                       row{sheet_context::device_properties, device_cd_dvd}}) {
    session.destination_kind = r.kind;
    open(r.context, "Nightly", r.kind == device_tape ? 2 : 1);
    for (size_t i = 0; i < sheet->pages().size(); ++i) {
      sheet->GetBookCtrl()->SetSelection(i);
      qr::gui_test::wx_session::pump_for(std::chrono::milliseconds(100));
      std::vector<std::string> squeezed;
      squeezed_buttons(sheet->pages()[i], sheet.get(), squeezed);
      EXPECT_EQ(squeezed, std::vector<std::string>{})
          << sheet->GetTitle() << ": " << sheet->pages()[i]->title();
    }
    sheet->finish_cancel();
    sheet.reset();
  }
}

// Browse on a Custom page opens in the user's home, where the user's files are, not in the
// service's shared program folder; without a home folder, in the program folder, also where
// QR_HOME is not set (an installed system). A file that cannot be run is refused with a
// message and the dialog comes again; a program replaces the whole field.
TEST_F(OptionsSheet, CustomBrowseStartsInTheUsersHomeAndRefusesFilesThatCannotRun) {
  const std::string script = program_ + "/after.sh", notes = program_ + "/notes.txt";
  write(script, "#!/bin/sh\n");
  ::chmod(script.c_str(), 0755);
  write(notes, "not a program");
  const char* before = std::getenv("HOME");
  const std::string saved_home = before ? before : "", home = root_.make("home");
  ::setenv("HOME", home.c_str(), 1);
  open(sheet_context::restore);
  auto* page = dynamic_cast<custom_page*>(show(page_kind::custom_restore));
  ASSERT_NE(page, nullptr);
  qr::gui_test::scripted_files files;
  files.answers = {notes, script};
  page->choose_file = std::ref(files);
  find<wxTextCtrl>(page, 1683)->SetValue("old-command --with arguments");
  press(page, 1687);
  EXPECT_EQ(files.folders, (std::vector<std::string>{home, home}));
  EXPECT_EQ(messages, (std::vector<std::string>{not_a_program_text(notes)}));
  EXPECT_EQ(find<wxTextCtrl>(page, 1683)->GetValue(), "C:\\prog\\after.sh");

  // No home folder: the program folder, wherever it is. Cancel leaves the field as it was.
  ::setenv("HOME", (home + "/gone").c_str(), 1);
  files.folders.clear();
  press(page, 1687);
  ::unsetenv("QR_HOME");
  const std::string installed = fs::program_folder_host();
  press(page, 1687);
  ::setenv("QR_HOME", program_.c_str(), 1);
  if (before) ::setenv("HOME", saved_home.c_str(), 1); else ::unsetenv("HOME");
  EXPECT_FALSE(installed.empty());
  EXPECT_EQ(files.folders, (std::vector<std::string>{program_, installed}));
  EXPECT_EQ(find<wxTextCtrl>(page, 1683)->GetValue(), "C:\\prog\\after.sh");
}

TEST_F(OptionsSheet, NotificationRulesAndIncompleteMailSettings) {
  open(sheet_context::global_settings);
  option_page* page = show(page_kind::notification);
  click(page, 1558);  // None
  EXPECT_FALSE(find<wxCheckBox>(page, 1321)->IsEnabled());
  EXPECT_FALSE(find<wxWindow>(page, 1088)->IsEnabled());
  click(page, 1560);  // Detail
  click(page, 1321, true);
  EXPECT_TRUE(find<wxCheckBox>(page, 1089)->IsShown());
  EXPECT_FALSE(page->leave());
  EXPECT_EQ(messages.back(), message_text(444));
  click(page, 1089, true);
  next_retry = false;  // incomplete settings: Cancel leaves without mailing
  EXPECT_TRUE(page->leave());
  EXPECT_EQ(messages.back(), message_text(443));
  EXPECT_FALSE(find<wxCheckBox>(page, 1321)->GetValue());
}

// E-mail Settings left incomplete disables the button that opened them, which has the focus
// back: the focus moves on, and Escape still closes the sheet, by the keyboard as a user
// presses it.
TEST_F(OptionsSheet, EscapeClosesGlobalSettingsOnceEmailSettingsLeftIncompleteHaveClosed) {
  defaults.EmailComplete = 0;
  sheet = std::make_unique<program_options_sheet>(nullptr, sheet_context::global_settings,
                                                  session, "", -1);
  wxUIActionSimulator keys;
  wxWindow* settings = nullptr;
  wxWindow* focus_after = nullptr;
  modal_steps steps({
      [&] {
        if (!sheet->IsShownOnScreen()) return false;
        option_page* page = show(page_kind::notification);
        click(page, 1560);  // Detail
        click(page, 1321, true);
        settings = page->FindWindow(1088);
        settings->SetFocus();
        return true;
      },
      [&] {
        if (wxWindow::FindFocus() != settings) return false;
        keys.Char(' ');
        return true;
      },
      [&] {
        // Closed by a click on its Cancel: the keyboard stays with the sheet where no window
        // manager hands it to the dialog.
        email_dialog* mail = open_email_dialog();
        if (!mail || !mail->IsShownOnScreen()) return false;
        const wxWindow* cancel = mail->FindWindow(wxID_CANCEL);
        keys.MouseMove(cancel->GetScreenRect().GetPosition() + cancel->GetSize() / 2);
        keys.MouseClick();
        return true;
      },
      [&] {
        if (open_email_dialog() || !sheet->IsActive()) return false;
        focus_after = wxWindow::FindFocus();
        keys.Char(WXK_ESCAPE);
        return true;
      },
  });
  EXPECT_EQ(sheet->ShowModal(), wxID_CANCEL);
  EXPECT_EQ(steps.done(), 4u);
  EXPECT_FALSE(settings && settings->IsEnabled()) << "the settings stayed incomplete";
  ASSERT_NE(focus_after, nullptr) << "no control has the focus";
  EXPECT_TRUE(focus_after->IsEnabled()) << focus_after->GetLabel();
  EXPECT_EQ(wxGetTopLevelParent(focus_after), sheet.get());
}

TEST_F(OptionsSheet, EmailDialogRefusesRetriesSixAndKeepsTheCredentials) {
  defaults.SMTP_Auth = 1;
  defaults.Email_User_Nm = "kept";
  defaults.Email_Passwd = "kept-password";
  const OptionsRecord before = defaults;
  email_dialog dialog(nullptr, defaults);
  dialog.Show();
  find<wxTextCtrl>(&dialog, field_retries)->SetValue("6");
  find<wxTextCtrl>(&dialog, field_password)->SetValue("");
  for (int id : {int(field_sender_name), int(field_sender), int(field_send_to), int(field_host)})
    find<wxTextCtrl>(&dialog, id)->SetValue("x");
  press(&dialog, wxID_OK);
  EXPECT_EQ(messages, (std::vector<std::string>{message_text(428)}));
  find<wxTextCtrl>(&dialog, field_retries)->SetValue("1");
  press(&dialog, wxID_OK);
  EXPECT_EQ(messages.back(), message_text(471));
  EXPECT_EQ(defaults, before);
}

TEST_F(OptionsSheet, TestMailReachesALoopbackServerOnAWorkerThread) {
  const std::string out = root_.make("mail");
  qr::testing::python_peer server(std::string(QR_ENGINE_TEST_DIR) + "/smtp_sink.py", {out});
  ASSERT_GT(server.number(), 0);
  email_dialog dialog(nullptr, defaults);
  dialog.Show();
  find<wxTextCtrl>(&dialog, field_sender_name)->SetValue("Operator");
  find<wxTextCtrl>(&dialog, field_sender)->SetValue("op@example.test");
  find<wxTextCtrl>(&dialog, field_send_to)->SetValue("admin@example.test");
  find<wxTextCtrl>(&dialog, field_host)
      ->SetValue("127.0.0.1:" + std::to_string(server.number()));
  find<wxTextCtrl>(&dialog, field_retries)->SetValue("0");
  EXPECT_TRUE(find<wxWindow>(&dialog, 1615)->IsEnabled());
  press(&dialog, 1615);
  EXPECT_FALSE(find<wxWindow>(&dialog, 1615)->IsEnabled());
  ASSERT_TRUE(qr::gui_test::wx_session::pump_until([&] { return !messages.empty(); },
                                                   gui_test::event_patience));
  EXPECT_EQ(messages.back(), message_text(413));
  EXPECT_EQ(find<wxStaticText>(&dialog, 1634)->GetLabel().utf8_string(), message_text(413));
  EXPECT_TRUE(std::filesystem::exists(out + "/msg0.eml"));

  server.stop();
  press(&dialog, 1615);
  ASSERT_TRUE(qr::gui_test::wx_session::pump_until([&] { return messages.size() == 2; },
                                                   gui_test::event_patience));
  EXPECT_EQ(messages.back(), message_text(412));
}

TEST_F(OptionsSheet, TypedFiltersBecomeUserDefinedEntriesAndRoundTrip) {
  open(sheet_context::global_settings);
  auto* page = dynamic_cast<filters_page*>(show(page_kind::filters));
  ASSERT_NE(page, nullptr);
  page->add_entries(typed_filter_entries({"*.bak", "", "", "~$*"}));
  ASSERT_TRUE(sheet->finish_ok());
  ASSERT_TRUE(SaveDefaultOptions(defaults));  // as the main frame does after OK
  OptionsRecord saved;
  LoadDefaultOptions(saved);
  EXPECT_EQ(saved.Excl_Exts, (std::vector<std::string>{"*.bak_User Defined Filter",
                                                       "~$*_User Defined Filter"}));
  CRegistryKey key(reg::hive::current_user, options_key);
  EXPECT_EQ(key.ReadDword("Settings\\Filters", "Filt_Num", 0), 2u);
}

TEST_F(OptionsSheet, FilterRowsShowWhole) {
  open(sheet_context::global_settings);
  auto* page = dynamic_cast<filters_page*>(show(page_kind::filters));
  ASSERT_NE(page, nullptr);
  page->add_entries(typed_filter_entries({"*.bak"}));
  ASSERT_GT(page->list()->GetItemCount(), 0);
  qr::gui_test::expect_list_columns_fit(*page->list(), "Filters");
}

// Global Settings' Devices page opens on a device with its settings, never on an empty list
// and "N/A": the device of the destination (else the first, device_page_rules_test.cpp).
TEST_F(OptionsSheet, GlobalSettingsDevicesPageOpensOnTheDestinationsDevice) {
  session.destination = "Writer";
  open(sheet_context::global_settings);
  auto* devices_tab = dynamic_cast<devices_page*>(show(page_kind::devices));
  ASSERT_NE(devices_tab, nullptr);
  EXPECT_EQ(find<wxChoice>(devices_tab, 1671)->GetSelection(), 1);
  EXPECT_EQ(devices_tab->kind(), device_cd_dvd);
  EXPECT_EQ(devices_tab->panel()->caption(), "CD/DVD Settings");
}

TEST_F(OptionsSheet, DevicesPageRefusesATimeOutOf4000AndABadFolder) {
  open(sheet_context::global_settings);
  option_page* page = show(page_kind::devices);
  choose(page, 1671, 1);  // the writer
  auto* devices_tab = dynamic_cast<devices_page*>(page);
  EXPECT_EQ(devices_tab->kind(), device_cd_dvd);
  device_panel* panel = devices_tab->panel();
  EXPECT_EQ(find<wxChoice>(panel, 1662)->GetCount(), 5u);  // 16, 12, 8, 4 and 2x
  find<wxTextCtrl>(panel, 1885)->SetValue("4000");
  EXPECT_FALSE(page->leave());
  EXPECT_EQ(messages.back(), refresh_timeout_text);
  find<wxTextCtrl>(panel, 1885)->SetValue("45");
  write(drive_ + "/afile", "x");
  find<wxTextCtrl>(panel, 1665)->SetValue("C:\\afile");
  EXPECT_FALSE(page->leave());
  EXPECT_EQ(messages.back(), message_text(374));
  find<wxTextCtrl>(panel, 1665)->SetValue("C:\\");
  find<wxChoice>(panel, 1662)->SetSelection(3);
  ASSERT_TRUE(sheet->finish_ok());
  DeviceSettingsTable saved = empty_device_table();
  ASSERT_TRUE(LoadDeviceInfo(default_device_info_path(), saved));
  EXPECT_EQ(saved[1].max_speed, 4.0);
  EXPECT_EQ(field_text(saved[1].timeout), "45");
  EXPECT_EQ(field_text(saved[1].temp_folder), "C:\\");
}

TEST_F(OptionsSheet, DiskPropertiesLimitsComeFromTheDrivesFreeSpace) {
  set_field(default_table[0].name, "C:\\");
  default_table[0].max_chunk_mb = 2000;
  disk_properties_dialog dialog(nullptr, default_table, 0);
  dialog.Show();
  const auto free_mb = int(std::filesystem::space(drive_).free / 1000000);
  EXPECT_NEAR(dialog.free_limit_mb(), free_mb, 200);
  find<wxTextCtrl>(&dialog, 1052)->SetValue("2001");
  EXPECT_FALSE(dialog.check_field(1052));
  EXPECT_EQ(messages.back(),
            "The data chunking size can not exceed 2000MB\nPlease re-enter a data chunking size.");
  find<wxTextCtrl>(&dialog, 1120)->SetValue(std::to_string(dialog.free_limit_mb() + 1));
  EXPECT_FALSE(dialog.check_field(1120));
  find<wxTextCtrl>(&dialog, 1052)->SetValue("700");
  find<wxTextCtrl>(&dialog, 1120)->SetValue("10");
  EXPECT_TRUE(dialog.check_field(1052) && dialog.check_field(1120));
  ASSERT_TRUE(dialog.save());
  DeviceSettingsTable saved = empty_device_table();
  ASSERT_TRUE(LoadDeviceInfo(default_device_info_path(), saved));
  EXPECT_EQ(saved[0].chunk_mb, 700);
  EXPECT_EQ(saved[0].free_mb, 10);
}

// The main frame's Global Settings part: the sheet opens modally over the record the frame
// hands it and the program's device tables; OK leaves the edits in that record.
TEST_F(OptionsSheet, GlobalSettingsPartOpensTheSheetOverTheFramesRecord) {
  desktop_state& state = desktop_state::get();
  state.engine.devices = devices;
  state.default_devices = default_table;
  OptionsRecord edited = defaults;
  edited.Run_Cleanup = 0;
  std::vector<std::string> seen;
  wxTheApp->CallAfter([&] {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* open = dynamic_cast<program_options_sheet*>(w);
      if (!open) continue;
      seen.push_back(open->GetTitle().utf8_string());
      click(open->page(page_kind::database_utilities), 1563, true);  // never shown: not stored
      option_page* backup = open->page(page_kind::backup);
      click(backup, 1330, false);
      ASSERT_TRUE(open->finish_ok());
      open->EndModal(wxID_OK);
    }
  });
  EXPECT_TRUE(RunGlobalSettings(nullptr, edited));
  EXPECT_EQ(seen, (std::vector<std::string>{"Global Settings"}));
  EXPECT_EQ(edited.Compress_Files, 0);
  EXPECT_EQ(edited.Run_Cleanup, 0);
  EXPECT_FALSE(state.editing_job_options);
}

}  // namespace
}  // namespace qr::desktop::options
