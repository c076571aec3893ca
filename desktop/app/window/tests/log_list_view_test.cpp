// The logs view's command buttons and list: the look and spacing of the other views'; and a
// deletion, which the service makes.

#include "desktop/app/window/log_list_view.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <sys/stat.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalog/catalog_records.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/tests/service_session.h"
#include "desktop/controls/message_dialog.h"
#include "desktop/harness/button_row_probe.h"
#include "desktop/harness/edge_probe.h"
#include "desktop/harness/wx_session.h"

namespace qr::desktop {
namespace {

// The view filling `frame`, shown and laid out; null when it never came on screen.
log_list_view* shown_view(gui_test::wx_session& wx, wxFrame& frame) {
  auto* view = new log_list_view(&frame, wxID_ANY);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view, 1, wxEXPAND);
  frame.SetSizer(sizer);
  frame.Show();
  if (!wx.pump_until([&] { return view->IsShownOnScreen(); })) return nullptr;
  frame.Layout();
  return view;
}

TEST(LogListView, TheCommandButtonsShareOneLookAndKeepApart) {
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  // A program folder without logs: the view shows its one "No logs found" row.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qr-log-view-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  desktop_state::get().program_folder = folder.string();
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Logs", wxDefaultPosition, wxSize(900, 600));
  log_list_view* view = shown_view(wx, *frame);
  ASSERT_NE(view, nullptr);
  gui_test::expect_command_buttons(*view, {"&View", "&Delete", "&Refresh"}, "logs view");
  frame->Destroy();
  wx.pump_for(std::chrono::milliseconds(50));
  std::filesystem::remove_all(folder);
}

TEST(LogListView, TheListKeepsTheEdgeOfEveryView) {
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Logs", wxDefaultPosition, wxSize(900, 600));
  log_list_view* view = shown_view(wx, *frame);
  ASSERT_NE(view, nullptr);
  const wxWindow* list = nullptr;
  for (const wxWindow* child : view->GetChildren())
    if (dynamic_cast<const wxListCtrl*>(child) != nullptr) list = child;
  ASSERT_NE(list, nullptr);
  gui_test::expect_list_at_window_edge(*view, *list, "logs view");
  frame->Destroy();
  wx.pump_for(std::chrono::milliseconds(50));
}

// The question before a deletion, answered Yes.
class answer_yes : public wxExpectModalBase<message_dialog, answer_yes> {
 protected:
  int OnInvoked(message_dialog*) const override { return wxID_YES; }
};

// Deleting a log asks the service, which removes the log and marks its history record (the
// logs folder and the history are the service's to write).
TEST(LogListView, DeleteRemovesTheLogAndItsRecordThroughTheService) {
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  const char* home = std::getenv("QR_HOME");
  ASSERT_NE(home, nullptr) << "window tests run in the harness (ctest -L desktop)";
  ASSERT_TRUE(harness_service::open_service_session(
      harness_service::harness_drives() + "/log-view-state", false));
  desktop_state::get().program_folder = home;
  const std::string logs = std::string(home) + "/logs";
  std::filesystem::create_directories(logs);
  // A log of a second that no job of the harness takes, and its record at the history's end.
  char name[32];
  std::snprintf(name, sizeof name, "%x.txt", unsigned(0x10000000 + ::getpid()));
  std::ofstream(logs + "/" + name) << "Quorkeeper Log\n";
  Backup record{};
  std::snprintf(record.REC_ID, sizeof record.REC_ID, "%s", "0abc0001");
  std::snprintf(record.LOG_PTH, sizeof record.LOG_PTH, "C:\\logs\\%s", name);
  {
    std::ofstream history(logs + "/logs.db", std::ios::binary | std::ios::app);
    history.write(reinterpret_cast<const char*>(&record), sizeof record);
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Logs", wxDefaultPosition, wxSize(900, 600));
  log_list_view* view = shown_view(wx, *frame);
  ASSERT_NE(view, nullptr);
  view->view_shown();
  wxListCtrl* list = nullptr;
  wxWindow* remove = nullptr;
  for (wxWindow* child : view->GetChildren()) {
    if (auto* l = dynamic_cast<wxListCtrl*>(child)) list = l;
    if (child->GetLabel() == "&Delete") remove = child;
  }
  ASSERT_NE(list, nullptr);
  ASSERT_NE(remove, nullptr);
  // The newest record is the first row.
  ASSERT_EQ(list->GetItemText(0, 3), name);
  list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  ASSERT_TRUE(wx.pump_until([&] { return remove->IsEnabled(); }));
  wxCommandEvent press(wxEVT_BUTTON, remove->GetId());
  press.SetEventObject(remove);
  wxTEST_DIALOG(remove->GetEventHandler()->ProcessEvent(press), answer_yes());
  EXPECT_FALSE(std::filesystem::exists(logs + "/" + name));
  std::ifstream in(logs + "/logs.db", std::ios::binary);
  bool marked = false;
  for (Backup r{}; in.read(reinterpret_cast<char*>(&r), sizeof r);)
    if (std::string(r.LOG_PTH).ends_with(name)) marked = r.LOG_DEL_IND != 0;
  EXPECT_TRUE(marked);
  frame->Destroy();
  wx.pump_for(std::chrono::milliseconds(50));
}

// A history that cannot be read (a named pipe in its place) is said whole above the list,
// in lines that fit the view, not cut short in the first column of a row.
TEST(LogListView, AnUnreadableHistoryIsSaidWholeAboveTheList) {
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qr-log-pipe-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "logs");
  const std::string history = (folder / "logs" / log_history_name).string();
  ASSERT_EQ(::mkfifo(history.c_str(), 0600), 0);
  bool opened = true;
  std::string problem;
  read_log_history(history, opened, &problem);
  ASSERT_FALSE(problem.empty());
  desktop_state::get().program_folder = folder.string();
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Logs", wxDefaultPosition, wxSize(500, 400));
  log_list_view* view = shown_view(wx, *frame);
  ASSERT_NE(view, nullptr);
  // A text without its blanks and line breaks: what wrapping it into lines keeps.
  const auto characters = [](wxString text) {
    text.Replace("\n", "");
    text.Replace(" ", "");
    return text;
  };
  const wxListCtrl* list = nullptr;
  const wxStaticText* said = nullptr;
  for (const wxWindow* child : view->GetChildren()) {
    if (const auto* l = dynamic_cast<const wxListCtrl*>(child)) list = l;
    const auto* text = dynamic_cast<const wxStaticText*>(child);
    if (text && text->IsShown() &&
        characters(text->GetLabelText()) == characters(wxString::FromUTF8(problem)))
      said = text;
  }
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetItemCount(), 0) << "the problem went into a row";
  ASSERT_NE(said, nullptr) << "the problem is not shown whole: " << problem;
  for (const wxString& line : wxSplit(said->GetLabelText(), '\n', 0))
    EXPECT_LE(said->GetTextExtent(line).GetWidth(), said->GetSize().GetWidth()) << line;
  EXPECT_LE(said->GetRect().GetRight(), view->GetClientSize().GetWidth());
  EXPECT_LT(said->GetRect().GetBottom(), list->GetRect().GetTop());
  frame->Destroy();
  wx.pump_for(std::chrono::milliseconds(50));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qr::desktop
