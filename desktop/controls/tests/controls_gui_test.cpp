// The shared controls as windows under the harness's display, driven through
// wxUIActionSimulator where a user's click is what matters.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dirctrl.h>
#include <wx/display.h>
#include <wx/treectrl.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "desktop/controls/column_width_record.h"
#include "desktop/controls/flat_button.h"
#include "desktop/controls/folder_picker.h"
#include "desktop/controls/link_label.h"
#include "desktop/controls/message_dialog.h"
#include "desktop/controls/page_tab_ctrl.h"
#include "desktop/controls/resize_layout.h"
#include "desktop/controls/tree_list_ctrl.h"
#include "desktop/controls/validating_dialog.h"
#include "desktop/harness/wx_session.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;

// Base fixture of the tests here. The wx session lives as long as a test suite, while the frame
// belongs to a single test. The helpers let the event loop run between actions, because simulated
// input and window changes take effect when their events are handled.
class Controls : public ::testing::Test {
 protected:
  // Derived fixtures inherit this hook, and gtest runs it once for each suite, so wx_ is set anew
  // after the previous suite has deleted its session.
  static void SetUpTestSuite() {
    wx_ = new gui_test::wx_session();
    ASSERT_TRUE(wx_->started());
  }
  static void TearDownTestSuite() { delete wx_; }
  void TearDown() override {
    // Destroy() on a top-level window puts off the deletion until the event loop is idle, so the
    // pump below lets it happen before the next test starts. Tests that open just a dialog have no
    // frame here.
    if (frame_) frame_->Destroy();
    pump_for(milliseconds(50));
  }
  // Runs the event loop until the condition holds or the harness's patience ends, and tells which.
  // Prefer it to pump_for where a change is expected; a fixed pause suits checks that nothing
  // happens.
  template <class Test>
  static bool pump_until(Test done) {
    return gui_test::wx_session::pump_until(done, gui_test::event_patience);
  }
  static void pump_for(milliseconds time) { gui_test::wx_session::pump_for(time); }

  // The frame is returned hidden, so that a test can fill it before show(). Call this once per
  // test, since TearDown destroys just the frame held in frame_.
  wxFrame* show_frame(wxSize size = wxSize(500, 360)) {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Controls", wxDefaultPosition, size);
    return frame_;
  }
  void show(wxWindow* window) {
    window->Show();
    window->Raise();
    EXPECT_TRUE(pump_until([&] { return window->IsShownOnScreen(); }));
    // Being shown on screen does not mean that layout and painting are finished, and the tests go
    // on to use window coordinates. The extra pause lets these settle.
    pump_for(milliseconds(100));
  }
  static void click_at(const wxPoint& screen) {
    wxUIActionSimulator simulator;
    // The move is pumped before the press, so the control under the pointer has seen the pointer
    // arrive when the click comes.
    simulator.MouseMove(screen);
    pump_for(milliseconds(50));
    simulator.MouseClick();
    pump_for(milliseconds(100));
  }
  // Takes the rectangle in the window's client coordinates and clicks its centre: a rectangle at
  // (10, 20) of 80 x 30 is clicked at (50, 35), converted to screen coordinates.
  static void click(wxWindow* window, const wxRect& rect) {
    click_at(window->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
  }

  static inline gui_test::wx_session* wx_ = nullptr;
  wxFrame* frame_ = nullptr;
};

// --- tree-list ---------------------------------------------------------------------------

struct category_counter {
  int notices = 0;
  void operator()(wxCommandEvent& event) {
    EXPECT_EQ(event.GetId(), WM_TREELIST_SELCATEGORY);
    ++notices;
  }
};

// Fixture with a tree of three levels: the group "Disk Backups", a location below it, and two jobs
// below that. The jobs are numbered 9 and 10 because these sort differently as text and as
// numbers.
class TreeList : public Controls {
 protected:
  void SetUp() override {
    show_frame();
    list = new CTreeListCtrl(frame_);
    tree = list->tree;
    tree->InsertColumn(0, "Name", CColumnTreeCtrl::align_left, 200);
    tree->InsertColumn(1, "Type", CColumnTreeCtrl::align_left, 120);
    tree->InsertColumn(2, "Size", CColumnTreeCtrl::align_right, 80);
    disk = tree->InsertItem("Disk Backups");
    location = tree->InsertItem("C:\\backups", -1, -1, disk);
    tree->SetItemText(location, 1, "Backup Folder");
    job9 = tree->InsertItem("Job 9", -1, -1, location);
    tree->SetItemText(job9, 1, "Backup Job");
    job10 = tree->InsertItem("Job 10", -1, -1, location);
    tree->SetItemText(job10, 1, "Backup Job");
    tree->SetItemBold(job10, true);
    // Bind keeps a copy of the functor it is given. std::ref makes that copy refer to the
    // fixture's counter, so the tests can read the count.
    frame_->Bind(EVT_TREELIST_SELCATEGORY, std::ref(counter));
    show(frame_);
    // The parent is expanded before its child. Both must be open for the job rows to have a place
    // on screen, which click_row and row_y depend on.
    tree->Expand(disk, CColumnTreeCtrl::expand);
    tree->Expand(location, CColumnTreeCtrl::expand);
    pump_for(milliseconds(100));
  }
  // Clicks a row's column-0 text.
  void click_row(const wxDataViewItem& item) {
    wxRect rect = tree->GetItemRect(item, tree->GetColumn(0));
    // A failed ASSERT returns from this helper alone, so the calling test continues without the
    // click.
    ASSERT_FALSE(rect.IsEmpty());
    click(tree, rect);
  }
  int row_y(const wxDataViewItem& item) { return tree->GetItemRect(item).y; }

  CTreeListCtrl* list = nullptr;
  CColumnTreeCtrl* tree = nullptr;
  wxDataViewItem disk, location, job9, job10;
  category_counter counter;
};

TEST_F(TreeList, RowsKeepTheirColumnTextsAndFlags) {
  // The separator is spelled out as a code point, so the test fails if the joined text starts to
  // use another one.
  const std::wstring sep(1, L'\u00B6');
  EXPECT_EQ(tree->GetJoinedText(job9), L"Job 9" + sep + L"Backup Job");
  // The row has texts for columns 0 and 1 so far. Writing column 3 fills column 2 with an empty
  // text, hence the two separators in a row. Column 3 lies beyond the three inserted columns, and
  // its text is kept all the same.
  tree->SetItemText(job9, 3, "x");
  EXPECT_EQ(tree->GetJoinedText(job9), L"Job 9" + sep + L"Backup Job" + sep + sep + L"x");
  EXPECT_EQ(tree->GetItemText(job9, 2), "");
  // Every row shows all its columns, rows with children too.
  for (const wxDataViewItem& row : {location, job9})
    for (unsigned column = 0; column < 3; ++column)
      EXPECT_TRUE(tree->GetModel()->HasValue(row, column)) << column;
  EXPECT_TRUE(tree->IsItemBold(job10));
  EXPECT_FALSE(tree->IsItemBold(job9));
  EXPECT_TRUE(tree->SetItemValue(job9, 1234));
  EXPECT_EQ(tree->GetItemValue(job9), 1234);
  // An invalid item gets a neutral answer instead of an error: value 0, an empty text, and false
  // from a setter.
  EXPECT_EQ(tree->GetItemValue(wxDataViewItem()), 0);
  EXPECT_EQ(tree->GetItemText(wxDataViewItem(), 0), "");
  EXPECT_FALSE(tree->SetItemBold(wxDataViewItem(), true));
  // Deleting the last children clears the parent's flag.
  EXPECT_TRUE(tree->ItemHasChildren(location));
  EXPECT_TRUE(tree->DeleteItem(job9));
  EXPECT_TRUE(tree->DeleteItem(job10));
  EXPECT_FALSE(tree->ItemHasChildren(location));
  EXPECT_TRUE(tree->DeleteAllItems());
  EXPECT_TRUE(tree->GetChildItems(wxDataViewItem()).empty());
}

// The sort is asked for at the root, but the checks also look at the jobs two levels down, so it
// has to reach the nested rows. The jobs were inserted in ascending order; it is the descending
// pass that shows they really move.
TEST_F(TreeList, SortsNumbersAsNumbersAndFoldersFirstBothWays) {
  // "A leaf" comes before "Disk Backups" as text. The group can therefore stand above it in the
  // ascending order only through the rule that rows with children come first.
  const wxDataViewItem leaf = tree->InsertItem("A leaf");
  pump_for(milliseconds(100));
  tree->SortChildren(wxDataViewItem(), 0, true);
  pump_for(milliseconds(100));
  EXPECT_LT(row_y(job9), row_y(job10));  // 9 before 10
  EXPECT_LT(row_y(disk), row_y(leaf));    // rows with children first
  tree->SortChildren(wxDataViewItem(), 0, false);
  pump_for(milliseconds(100));
  EXPECT_GT(row_y(job9), row_y(job10));
  EXPECT_LT(row_y(disk), row_y(leaf));    // still first
}

TEST_F(TreeList, ClickingAHeaderTwiceSortsUpThenDown) {
  wxDataViewColumn* name = tree->GetColumn(0);
  // The header sits above the first row.
  const wxRect first = tree->GetItemRect(disk, name);
  // The first row's y is taken as the header's height, so half of it hits the header's middle: a
  // row at y = 24 means a click at y = 12.
  click_at(tree->ClientToScreen(wxPoint(name->GetWidth() / 2, first.y / 2)));
  ASSERT_TRUE(pump_until([&] { return list->sort_column() == 0; }));
  EXPECT_TRUE(list->sort_ascending());
  EXPECT_LT(row_y(job9), row_y(job10));
  click_at(tree->ClientToScreen(wxPoint(name->GetWidth() / 2, first.y / 2)));
  // The sorted column stays 0 on the second click, so the wait is for the direction to change.
  ASSERT_TRUE(pump_until([&] { return !list->sort_ascending(); }));
  EXPECT_GT(row_y(job9), row_y(job10));
}

// The owner is notified of clicks on groups and locations. The categories are updated for jobs
// too, which gives the test something to wait for where no notice is sent.
TEST_F(TreeList, TellsTheOwnerOfLocationsAndGroupsButNotOfJobs) {
  click_row(job9);  // no notify window yet
  EXPECT_TRUE(pump_until([&] { return list->categories().job_level; }));
  EXPECT_EQ(counter.notices, 0);
  list->SetNotifyWnd(frame_);
  click_row(location);
  ASSERT_TRUE(pump_until([&] { return counter.notices == 1; }));
  EXPECT_TRUE(list->categories().location_level);
  // The location was clicked right after job9, and the list remembers that the selection came from
  // a job.
  EXPECT_TRUE(list->categories().previous_job_level);
  click_row(job10);
  EXPECT_TRUE(pump_until([&] { return list->categories().job_level; }));
  click_row(disk);
  // A count of exactly 2 covers both clicks: the group sent its notice and the job before it sent
  // none.
  ASSERT_TRUE(pump_until([&] { return counter.notices == 2; }));
  EXPECT_TRUE(list->categories().disk_backups);
  EXPECT_FALSE(list->categories().job_level);
  EXPECT_EQ(list->selected_item(), disk);
}

TEST_F(TreeList, RecordsColumnWidthsWhileSwitchedOn) {
  // The switch and the list of widths are reached through static functions and outlive this test.
  // The list is therefore emptied first and the switch turned off at the end, so that later tests
  // start without recording.
  column_width_record::enabled() = true;
  column_width_record::widths().clear();
  tree->GetColumn(1)->SetWidth(150);
  pump_for(milliseconds(100));
  tree->TotalWidth();
  const std::vector<unsigned> widths = column_width_record::widths();
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_EQ(widths[0], 200u);
  EXPECT_EQ(widths[1], 150u);
  EXPECT_GE(widths[2], 80u);  // the last column reaches the right edge
  column_width_record::enabled() = false;
}

// --- anchors ---------------------------------------------------------------------------

TEST_F(Controls, AnchoredControlsFollowTheFormAndComeBack) {
  show_frame(wxSize(400, 300));
  auto* view = new CResizeFormView(frame_);
  new wxButton(view, 1001, "Corner", wxPoint(280, 220), wxSize(80, 28));
  new wxTextCtrl(view, 1002, "", wxPoint(10, 10), wxSize(300, 180), wxTE_MULTILINE);
  new wxButton(view, 1003, "Fixed", wxPoint(10, 220), wxSize(80, 28));
  show(frame_);
  // Later sizes are steps from the frame's outer size, so the borders cancel out: 100 pixels more
  // outside are 100 more inside.
  const wxSize start = frame_->GetSize();
  // The controls have their starting places and the frame its shown size before this call and the
  // anchors; the expected positions below are counted from that state.
  view->OnInitialUpdate();
  view->layout().AddAnchors({{1001, 1, 1, 1, 1}, {1002, 0, 0, 1, 1}, {1003, 0, 0, 0, 0}});
  // No child of the view has the id 4242, so the anchor is refused.
  EXPECT_FALSE(view->layout().AddAnchor(4242, 0, 0, 0, 0));

  frame_->SetSize(start + wxSize(100, 0));
  // With factor 1 on its edges the button takes the full growth, 280 + 100 = 380. The text field
  // has 0 on the left and 1 on the right, so it stays in place and widens from 300 to 400.
  ASSERT_TRUE(pump_until([&] { return view->FindWindow(1001)->GetPosition().x == 380; }));
  EXPECT_EQ(view->FindWindow(1002)->GetSize().x, 400);
  EXPECT_EQ(view->FindWindow(1003)->GetPosition(), wxPoint(10, 220));
  frame_->SetSize(start + wxSize(60, 40));
  // Places follow from the starting layout, not from the previous size: 280 + 60 and 220 + 40,
  // although the form was 100 pixels wider just before. This keeps repeated resizing from adding
  // up errors.
  ASSERT_TRUE(pump_until([&] { return view->FindWindow(1001)->GetPosition() == wxPoint(340, 260); }));
  frame_->SetSize(start);
  ASSERT_TRUE(pump_until([&] { return view->FindWindow(1001)->GetPosition() == wxPoint(280, 220); }));
  EXPECT_EQ(view->FindWindow(1002)->GetSize(), wxSize(300, 180));
}

// --- tabs --------------------------------------------------------------------------------

TEST_F(Controls, ADisabledTabCannotBeEntered) {
  show_frame();
  auto* tabs = new CPageTabCtrl(frame_, wxID_ANY);
  wxWindow* pages[3];
  for (int i = 0; i < 3; ++i) {
    pages[i] = new wxPanel(tabs);
    tabs->AddPage(pages[i], wxString::Format("Page %d", i + 1));
  }
  show(frame_);
  EXPECT_TRUE(pages[0]->IsShown());
  EXPECT_FALSE(pages[1]->IsShown());
  tabs->EnableTab(1, false);
  // A refused click changes nothing that could be waited for; the pause inside click_at gives a
  // wrong change the time to show.
  click(tabs, tabs->TabRect(1));
  EXPECT_EQ(tabs->GetSelection(), 0);
  EXPECT_TRUE(pages[0]->IsShown());
  EXPECT_FALSE(pages[1]->IsShown());
  click(tabs, tabs->TabRect(2));
  ASSERT_TRUE(pump_until([&] { return tabs->GetSelection() == 2; }));
  EXPECT_TRUE(pages[2]->IsShown());
  EXPECT_FALSE(pages[0]->IsShown());
  // Disabling the selected tab keeps its page.
  tabs->EnableTab(2, false);
  EXPECT_TRUE(pages[2]->IsShown());
  // Removing the pages takes them out of the control without destroying their windows, so pages[1]
  // can be added again. Its earlier disabled state went with its old tab: as the first tab of an
  // empty control it is enabled and selected.
  tabs->RemoveAllPages();
  tabs->AddPage(pages[1], "Again");
  EXPECT_TRUE(pages[1]->IsShown());
  EXPECT_EQ(tabs->GetSelection(), 0);
}

// --- label and buttons ------------------------------------------------------------------

TEST_F(Controls, ALabelKeepsItsTextAndFontThroughChanges) {
  show_frame();
  auto* label = new CLinkLabel(frame_, wxID_ANY, "Heading", wxDefaultPosition, wxDefaultSize,
                               wxALIGN_RIGHT | wxALIGN_CENTRE_VERTICAL);
  // The alignment is read from the window style: wxALIGN_RIGHT becomes the horizontal end,
  // wxALIGN_CENTRE_VERTICAL the vertical centre.
  EXPECT_EQ(label->horizontal(), align::end);
  EXPECT_EQ(label->vertical(), align::centre);
  // Bold after the height keeps the height and the face (whichever face the display has).
  label->SetFontName("Arial").SetFontHeight(-15);
  const wxString face = label->GetFont().GetFaceName();
  label->SetFontBold(true);
  // The height was given as -15 and comes back as 15 pixels.
  EXPECT_EQ(label->GetFont().GetPixelSize().y, 15);
  EXPECT_EQ(label->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(label->GetFont().GetFaceName(), face);
  label->SetLabel("Two\n\nlines");
  // The text is handed back with both line breaks; the empty line is left out just for the size
  // measured below.
  EXPECT_EQ(label->GetLabel(), "Two\n\nlines");
  // Two lines (the empty one dropped) in the font's height each.
  const int line = label->GetTextExtent("Two").y;
  EXPECT_EQ(label->GetBestSize().y, 2 * line);
  label->SetDisabled(true);
  EXPECT_FALSE(label->IsEnabled());
}

TEST_F(Controls, AFlatButtonIsHotUnderThePointerAndClicks) {
  show_frame();
  auto* panel = new wxPanel(frame_);
  auto* button = new CShadedButton(panel, 3001, "Backup", wxPoint(20, 20), wxSize(120, 44));
  auto* other = new wxButton(panel, wxID_ANY, "Other", wxPoint(200, 20));
  // The number source returns 0 on each call, so nothing in this test depends on chance.
  button->SetShade(6, 8, 10, 0, wxColour(), [] { return 0; });
  EXPECT_EQ(button->SetIcons(wxArtProvider::GetBitmapBundle(wxART_HARDDISK, wxART_OTHER,
                                                            wxSize(32, 32))),
            0);
  EXPECT_EQ(button->SetIcons(wxBitmapBundle()), 0);  // clears the icons
  int clicks = 0;
  // A button's command event travels up to its parent, so the panel can count it. The id test
  // keeps clicks of the other button out of the count.
  panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicks += e.GetId() == 3001; });
  show(frame_);
  wxUIActionSimulator simulator;
  // The pointer may still lie where an earlier test left it, so it is first moved off the button
  // under test.
  simulator.MouseMove(other->GetScreenRect().GetPosition() + wxPoint(5, 5));
  pump_for(milliseconds(100));
  EXPECT_FALSE(button->hot());
  // The offset (60, 22) is the middle of the 120 x 44 button.
  simulator.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(60, 22));
  ASSERT_TRUE(pump_until([&] { return button->hot(); }));
  simulator.MouseClick();
  EXPECT_TRUE(pump_until([&] { return clicks == 1; }));
  simulator.MouseMove(other->GetScreenRect().GetPosition() + wxPoint(5, 5));
  EXPECT_TRUE(pump_until([&] { return !button->hot(); }));
  // A press that began elsewhere does not make it hot.
  simulator.MouseDown();
  simulator.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(60, 22));
  pump_for(milliseconds(200));
  EXPECT_FALSE(button->hot());
  // The release happens over the button although the press did not, and must not count as a click:
  // the total stays at 1.
  simulator.MouseUp();
  pump_for(milliseconds(100));
  EXPECT_EQ(clicks, 1);
  // A disabled button never clicks.
  button->Disable();
  click(button, wxRect(button->GetClientSize()));
  EXPECT_EQ(clicks, 1);
}

// --- validating dialog -------------------------------------------------------------------

class two_fields : public CValidatingDialog {
 public:
  // Two text fields with OK and Cancel. The first starts with the text that Validate refuses, so a
  // test that wants a good field has to change it beforehand.
  two_fields() : CValidatingDialog(nullptr, wxID_ANY, "Validating") {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    first = new wxTextCtrl(this, 2001, "bad");
    second = new wxTextCtrl(this, 2002, "");
    sizer->Add(first, 0, wxEXPAND | wxALL, 8);
    sizer->Add(second, 0, wxEXPAND | wxALL, 8);
    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(sizer);
  }
  // Called with the id of the field to check. Field 2001 fails as long as it reads "bad", other
  // ids pass, and the counter lets a test see whether a check ran at all.
  bool Validate(int id) override {
    ++checks;
    return id != 2001 || first->GetValue() != "bad";
  }
  wxTextCtrl* first;
  wxTextCtrl* second;
  int checks = 0;
};

// Every box: its buttons in one row at the right edge, each of its own natural width, the
// answer asked for last; Escape takes the safe answer.
TEST_F(Controls, AMessageBoxPutsItsButtonsRightWithTheAnswerAskedForLast) {
  using A = message_answer;
  // One, two and three buttons, so that single and shared rows are both measured.
  const answer_set sets[] = {{A::ok}, {A::yes, A::no}, {A::ok, A::cancel},
                             {A::abort, A::retry, A::ignore}};
  for (const answer_set& set : sets) {
    auto* box = new message_dialog(nullptr, "Box", "A question that wants an answer.", set,
                                   set.front(), wxICON_QUESTION);
    // Show() returns at once, whereas a modal box would hold the test here until it was answered.
    box->Show();
    ASSERT_TRUE(pump_until([&] { return box->IsShownOnScreen(); }));
    ASSERT_EQ(box->row(), button_row(set));
    const wxRect client(wxPoint(0, 0), box->GetClientSize());
    // left carries the right edge of the button before, so each button has to begin beyond its
    // neighbour. top = -1 marks the first button, which has no neighbour to line up with.
    int left = 0, top = -1;
    for (A a : box->row()) {
      const wxRect r = box->button(a)->GetRect();
      EXPECT_GT(r.x, left) << answer_label(a);  // left to right in the row's order
      // The one pixel of slack allows for rounding in the layout.
      EXPECT_LE(r.width, box->button(a)->GetBestSize().x + 1) << "stretched: " << answer_label(a);
      if (top >= 0) {
        EXPECT_EQ(r.y, top);
      }
      top = r.y;
      left = r.GetRight();
    }
    // The last button ends at the box's right margin, as far in as the text begins.
    const wxRect last = box->button(box->row().back())->GetRect();
    // The 24 is scaled to the display's resolution, as margins are. Together with the width check
    // below it tells a button at the right from one stretched across the box, which would reach
    // the right edge as well.
    EXPECT_GT(last.GetRight(), client.GetRight() - box->FromDIP(24));
    EXPECT_LT(last.width, client.width / 2);
    box->Destroy();
  }
  // Modeless, Escape answers the safe button.
  message_answer told = A::yes;
  // told starts as yes, the answer asked for, so finding no afterwards shows that Escape chose it.
  auto* box = new message_dialog(nullptr, "Box", "Sure?", {A::yes, A::no}, A::yes, 0);
  box->show_modeless([&](message_answer a) { told = a; });
  ASSERT_TRUE(pump_until([&] { return box->IsShownOnScreen(); }));
  wxKeyEvent escape(wxEVT_CHAR_HOOK);
  escape.m_keyCode = WXK_ESCAPE;
  escape.SetEventObject(box);
  // The key event goes straight to the box's handler, so the test does not need the keyboard
  // focus. ProcessEvent returns after the handlers have run, and the answer can be checked without
  // a wait.
  box->GetEventHandler()->ProcessEvent(escape);
  EXPECT_EQ(told, A::no);
}

// A message naming a long path (the settings file of a user whose home lies deep) fits the
// screen, and its text stays whole: the path is broken into lines, none of them cut.
TEST_F(Controls, AMessageWithALongPathFitsTheScreenWithItsTextWhole) {
  // The loop adds 26 characters at a time to the first 9 and stops at 425. The path has no spaces,
  // so wrapping at words alone could not make it fit.
  std::string path = "/home/ann";
  while (path.size() < 400) path += "/a-folder-with-a-long-name";
  const wxString text = "Your settings file " + path +
                        "/HKEY_CURRENT_USER.reg is not a file (a pipe, a device or a folder "
                        "has its name). The program starts with its default settings.";
  auto* box = new message_dialog(nullptr, "Quorkeeper", text, {message_answer::ok},
                                 message_answer::ok, wxICON_WARNING);
  box->Show();
  ASSERT_TRUE(pump_until([&] { return box->IsShownOnScreen(); }));
  // text() gives the message as it was passed in, while the label holds the wrapped form.
  EXPECT_EQ(box->text(), text);
  const wxRect screen = wxDisplay(box).GetClientArea();
  EXPECT_LE(box->GetSize().GetWidth(), screen.GetWidth());
  EXPECT_TRUE(screen.Contains(box->GetScreenRect())) << "the box reaches off the screen";
  const wxStaticText* label = nullptr;
  for (const wxWindow* child : box->GetChildren())
    if (const auto* s = dynamic_cast<const wxStaticText*>(child)) label = s;
  ASSERT_NE(label, nullptr);
  // Wrapping may turn a space into a line break or put a break inside the path. With breaks and
  // spaces removed on both sides, a difference can come only from lost or changed characters.
  wxString shown = label->GetLabelText(), given = text;
  shown.Replace("\n", "");
  shown.Replace(" ", "");
  given.Replace(" ", "");
  EXPECT_EQ(shown, given) << "characters of the text are not shown";
  // Each line is within the label, and the label within the box.
  for (const wxString& line : wxSplit(label->GetLabelText(), '\n', 0))
    EXPECT_LE(label->GetTextExtent(line).GetWidth(), label->GetSize().GetWidth()) << line;
  // The label's rectangle is in the box's client coordinates, so its right edge can be compared
  // with the client width.
  EXPECT_LE(label->GetRect().GetRight(), box->GetClientSize().GetWidth());
  box->Destroy();
}

TEST_F(Controls, AValidatingDialogKeepsFocusOnABadFieldAndCancelNeverValidates) {
  auto* dialog = new two_fields();
  show(dialog);
  dialog->first->SetFocus();
  ASSERT_TRUE(pump_until([&] { return dialog->first->HasFocus(); }));
  wxUIActionSimulator simulator;
  simulator.Char(WXK_TAB);
  // The focus is expected to stay, so there is no change to wait for and a fixed pause is used.
  pump_for(milliseconds(200));
  EXPECT_TRUE(dialog->first->HasFocus());
  // At least one check is asked for, not an exact number, since a single attempt to leave the
  // field may cause more than one.
  EXPECT_GE(dialog->checks, 1);
  simulator.Char(WXK_RETURN);
  pump_for(milliseconds(200));
  EXPECT_TRUE(dialog->IsShown());  // Enter did not press OK
  // A click into the other field comes back.
  click(dialog->second, wxRect(dialog->second->GetClientSize()));
  // The click may move the focus for a moment before the dialog takes it back, hence the wait.
  EXPECT_TRUE(pump_until([&] { return dialog->first->HasFocus(); }));
  // OK with the mouse is refused while the field is bad.
  click(dialog->FindWindow(wxID_OK), wxRect(dialog->FindWindow(wxID_OK)->GetClientSize()));
  EXPECT_TRUE(dialog->IsShown());

  // The field is still bad here. An unchanged count after Cancel shows that closing went past
  // validation, not that a check happened to succeed.
  const int checks = dialog->checks;
  wxWindow* cancel = dialog->FindWindow(wxID_CANCEL);
  click(cancel, wxRect(cancel->GetClientSize()));
  ASSERT_TRUE(pump_until([&] { return !dialog->IsShown(); }));
  EXPECT_EQ(dialog->checks, checks);
  dialog->Destroy();
}

TEST_F(Controls, AValidatingDialogLetsAGoodFieldGo) {
  auto* dialog = new two_fields();
  // ChangeValue sets the text without sending a text event, so the field is simply good from the
  // start.
  dialog->first->ChangeValue("good");
  show(dialog);
  dialog->first->SetFocus();
  ASSERT_TRUE(pump_until([&] { return dialog->first->HasFocus(); }));
  wxUIActionSimulator().Char(WXK_TAB);
  EXPECT_TRUE(pump_until([&] { return dialog->second->HasFocus(); }));
  dialog->Destroy();
}

// --- folder picker -----------------------------------------------------------------------

class FolderPicker : public Controls {
 protected:
  // Builds a small drive map in a temporary folder: C is a plain drive, F removable and E a CD
  // drive, while "elsewhere" lies outside them all. The old QR_DRIVES is saved before it is
  // overwritten.
  void SetUp() override {
    for (const char* f : {"c/data", "usb/x", "cd/y", "elsewhere"})
      std::filesystem::create_directories(root.path() + "/" + f);
    saved_ = std::getenv("QR_DRIVES") ? std::getenv("QR_DRIVES") : "";
    const std::string drives = "C=" + root.path() + "/c;F=" + root.path() +
                               "/usb,type=removable;E=" + root.path() + "/cd,type=cdrom";
    ::setenv("QR_DRIVES", drives.c_str(), 1);
    // The map is loaded again after the variable changes; TearDown does the same once the old
    // value is back, so other tests do not see these drives.
    fs::reload_drive_map();
  }
  void TearDown() override {
    ::setenv("QR_DRIVES", saved_.c_str(), 1);
    fs::reload_drive_map();
    // This override replaces the base version, so it has to call it for the frame and the final
    // pump.
    Controls::TearDown();
  }
  testing::temp_folder root;
  std::string saved_;
};

// The plain drive is accepted without a device. The removable and the CD drive are refused without
// one, and the CD drive is accepted once a device on E: is listed. A folder outside the map cannot
// be selected, and OK stays off whatever the devices.
TEST_F(FolderPicker, OkFollowsTheDriveKindAndTheDevices) {
  struct row {
    std::string folder;
    bool with_cd_device;
    bool ok;
  } rows[] = {
      {"/c/data", false, true},  {"/usb/x", false, false}, {"/cd/y", false, false},
      {"/cd/y", true, true},     {"/elsewhere", true, false},
  };
  for (const row& r : rows) {
    std::vector<std::string> devices;
    if (r.with_cd_device) devices.push_back("E:\\ QR CD-Writer");
    // A new picker for each row keeps the selection and devices of one case out of the next.
    CFolderPicker picker(nullptr, "Select your backup destination", devices);
    show(&picker);
    EXPECT_EQ(picker.select_host_folder(root.path() + r.folder), r.folder != "/elsewhere")
        << r.folder;
    pump_for(milliseconds(50));
    EXPECT_EQ(picker.ok_enabled(), r.ok) << r.folder;
  }
}

// The tree holds the drives of the drive map, not the whole host: a folder no drive holds is
// not in it.
TEST_F(FolderPicker, ShowsTheDrivesOfTheDriveMapOnly) {
  CFolderPicker picker(nullptr, "Select your backup destination", {});
  show(&picker);
  wxTreeCtrl* tree = picker.folders()->GetTreeCtrl();
  std::vector<std::string> tops;
  // The cookie holds the place of the walk between GetFirstChild and GetNextChild, so the same one
  // is passed to both.
  wxTreeItemIdValue cookie;
  for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
       item = tree->GetNextChild(tree->GetRootItem(), cookie))
    tops.push_back(tree->GetItemText(item).utf8_string());
  // The drives appear in the order of their letters, although the map lists C, F, E.
  EXPECT_EQ(tops, (std::vector<std::string>{"C:", "E:", "F:"}));
  EXPECT_FALSE(picker.select_host_folder(root.path() + "/elsewhere"));
  EXPECT_FALSE(picker.ok_enabled());
}

// Where OK stays greyed the picker says why; given no folder it opens on the first drive,
// where "Make New Folder" makes a folder that can be chosen at once.
TEST_F(FolderPicker, SaysWhyOkIsGreyedAndOpensOnADriveWithANewFolder) {
  const struct {
    std::string folder;
    const char* reason;  // a part of it; "" for none
  } rows[] = {{"/c/data", ""}, {"/usb/x", "No device of the service uses drive F:"}};
  for (const auto& r : rows) {
    CFolderPicker picker(nullptr, "Select your backup destination", {});
    show(&picker);
    ASSERT_TRUE(picker.select_host_folder(root.path() + r.folder)) << r.folder;
    // The reason is read while the folder is selected, because it belongs to the current
    // selection.
    const wxString reason = picker.refusal();
    if (*r.reason == 0)
      EXPECT_TRUE(reason.empty()) << r.folder << ": " << reason;
    else
      EXPECT_TRUE(reason.Contains(r.reason)) << r.folder << ": " << reason;
  }

  CFolderPicker picker(nullptr, "Select location for restore", {});
  // DoBrowse blocks in a modal loop, so the checks are queued beforehand and run inside it.
  // EndModal at their end lets DoBrowse return.
  picker.CallAfter([&] {
    EXPECT_EQ(picker.folders()->GetPath(), root.path() + "/c");
    EXPECT_TRUE(picker.ok_enabled());
    // wx reads an ampersand in a label as a shortcut mark. The folder's name must keep it on disk,
    // in the tree and in the returned path.
    EXPECT_TRUE(picker.make_folder("Fresh & new"));
    EXPECT_TRUE(std::filesystem::is_directory(root.path() + "/c/Fresh & new"));
    EXPECT_EQ(picker.folders()->GetPath(), root.path() + "/c/Fresh & new");
    picker.EndModal(wxID_OK);
  });
  ASSERT_TRUE(picker.DoBrowse());
  // The drive's host folder is replaced by its letter and the slashes turned round: the path below
  // root's "c" comes back below "C:\".
  EXPECT_EQ(picker.GetSelectedPath(), "C:\\Fresh & new");
}

TEST_F(FolderPicker, ReturnsTheWindowsPath) {
  CFolderPicker picker(nullptr, "Select location for restore", {});
  // The starting folder is given as a Windows path, and the tree shows the host folder it stands
  // for.
  picker.SetInitialFolder("C:\\data");
  picker.CallAfter([&] {
    EXPECT_EQ(picker.folders()->GetPath(), root.path() + "/c/data");
    wxWindow* ok = picker.FindWindow(wxID_OK);
    wxUIActionSimulator simulator;
    simulator.MouseMove(ok->ClientToScreen(wxPoint(ok->GetClientSize().x / 2, ok->GetClientSize().y / 2)));
    // The click is only sent from here; the dialog handles it when its modal loop goes on after
    // this function, and then closes with OK.
    simulator.MouseClick();
  });
  ASSERT_TRUE(picker.DoBrowse());
  EXPECT_EQ(picker.GetSelectedPath(), "C:\\data");
}

}  // namespace
}  // namespace qr::desktop
