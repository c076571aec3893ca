// The Media View dialog in the test's own process, over the catalogue tables of the harness's
// program folder (shared with the real service): adds, edits, deletes and Cancel, each checked
// against MEDIA.DBF as python3-dbfread reads it; the restore view hears of what was deleted.

#include <unistd.h>
#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "catalog/qrcatalog.h"
#include "desktop/app/catalog_route.h"
#include "desktop/app/desktop_texts.h"
#include "desktop/backup/backup_devices.h"
#include "desktop/controls/flat_button.h"
#include "desktop/controls/tree_list_ctrl.h"
#include "desktop/devices/media_changes.h"
#include "desktop/devices/restore_view_link.h"
#include "desktop/devices/window/add_media_dialog.h"
#include "desktop/devices/window/media_view_dialog.h"
#include "desktop/devices/window/tests/device_windows.h"
#include "desktop/harness/gtk_probe.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::desktop::devices::testing {
namespace {

// Each test drives a real dialog through its methods, then compares two views of the outcome: the
// tree, read by rows_named, and the table file on disk, read by volumes_named. Both look only for
// this test's own name, since the tables are shared and may hold other media.
class MediaView : public DeviceWindowTest {
 protected:
  // The base goes first: routing the changes needs its connection_, and the dialogs opened later
  // need its frame_ and engine_.
  void SetUp() override {
    DeviceWindowTest::SetUp();
    // As the program does: the dialog's changes go through the service.
    route_catalog_changes(connection_);
    std::u16string db;
    ASSERT_EQ(fs::to_windows_path(std::string(std::getenv("QR_HOME")) + "/Data", db), fs::ok);
    // The tables are opened by a Windows path in UTF-8 that ends in a backslash, while
    // volumes_named reads the same folder by its Unix path.
    ASSERT_EQ(OpenTablesUI((fs::to_utf8(db) + "\\").c_str()), 0);
    // Static, because gtest builds a new fixture for each test and a member would start at 0
    // again. With the process id, the third test of process 4120 gets "MV-4120-3", which no other
    // test running at that time uses.
    static int test = 0;
    name_ = "MV-" + std::to_string(::getpid()) + "-" + std::to_string(++test);
  }
  void TearDown() override {
    // The hooks go first: a test may have set one that captures its local variables by reference,
    // and those are gone by now.
    restore_view() = {};
    CloseTablesUI();
    SetCatalogChangeRoute(nullptr);  // the connection goes with the test
    DeviceWindowTest::TearDown();
  }

  // Opens the dialog modeless, so the test itself goes on and can call its methods. Whoever opens
  // it ends it with Destroy().
  media_view_dialog* open(int kind) {
    auto* dialog = new media_view_dialog(frame_, kind, "", engine_->devices);
    // Stands in for the name prompt, so add_named runs to its end without a second window. Two
    // adds in one test therefore give two media with the same name.
    dialog->ask_name = [this](std::string& name) {
      name = name_;
      return true;
    };
    dialog->Show();
    return dialog;
  }
  // The volume numbers of the live media named `path`, and their TYPE, as dbfread reads them.
  std::vector<std::string> volumes_named(const std::string& path) {
    std::vector<std::string> out;
    const std::string table = std::string(std::getenv("QR_HOME")) + "/Data/MEDIA.DBF";
    // The fields come joined by '|', so "MV-1-1|57|2" gives "57|2" for the path "MV-1-1". The '|'
    // in the compared prefix keeps "MV-1-1" from also matching "MV-1-10".
    for (const std::string& row : gui_test::table_rows(table, {"FILE_PTH", "VOL_ID", "TYPE"}))
      if (row.rfind(path + "|", 0) == 0) out.push_back(row.substr(path.size() + 1));
    return out;
  }
  static std::string volume_of(const std::string& row) { return row.substr(0, row.find('|')); }
  std::vector<uint32_t> rows_named(media_view_dialog* d, media_family family,
                                   const std::string& name) {
    std::vector<uint32_t> out;
    CColumnTreeCtrl* tree = d->tree_list()->tree;
    // Reads the direct children of the family's group. An item's value is its volume number, the
    // same number row_of takes and the table's VOL_ID holds.
    for (const wxDataViewItem& item : tree->GetChildItems(d->group(family)))
      if (tree->GetItemText(item, 0) == name) out.push_back(uint32_t(tree->GetItemValue(item)));
    return out;
  }

  std::string name_;
};

TEST_F(MediaView, TwoAddsInOneSecondGiveTwoVolumesAndCancelTakesThemBack) {
  media_view_dialog* d = open(2);
  d->add_named(media_family::tape);
  d->add_named(media_family::tape);
  const std::vector<std::string> added = volumes_named(name_);
  ASSERT_EQ(added.size(), 2u);
  // The names are equal, so the volume number is all that tells the two media apart.
  EXPECT_NE(volume_of(added[0]), volume_of(added[1]));
  EXPECT_EQ(added[0].substr(added[0].find('|')), "|2");
  EXPECT_EQ(rows_named(d, media_family::tape, name_).size(), 2u);
  if (std::getenv("QR_SCREENSHOTS")) {
    wx_session::pump_for(milliseconds(300));
    gui_test::save_display("media_view");
  }
  // The adds were already in the table before this, as the check above saw; Cancel has to take
  // them out again, not merely skip writing them.
  d->press_cancel();
  EXPECT_EQ(d->GetReturnCode(), wxID_CANCEL);
  EXPECT_TRUE(volumes_named(name_).empty());
  d->Destroy();
}

// Every column is at least as wide as its header text and as each of its values (column 0 after
// the row's image), with the few pixels the control keeps beside a text. The native control
// takes new widths at its next layout, which the loop is run for.
void expect_columns_fit(CColumnTreeCtrl& tree) {
  constexpr int text_room = 8, image = 16;
  std::vector<wxDataViewItem> rows;
  // Walks the tree level by level from the invalid item, which stands for the invisible root,
  // until a level has no children. Rows of every depth are gathered, as they all share the
  // columns.
  for (std::vector<wxDataViewItem> level = tree.GetChildItems(wxDataViewItem()); !level.empty();) {
    std::vector<wxDataViewItem> next;
    for (const wxDataViewItem& item : level) {
      rows.push_back(item);
      for (const wxDataViewItem& child : tree.GetChildItems(item)) next.push_back(child);
    }
    level = std::move(next);
  }
  // Without rows only the headers would be measured and the check would say nothing of the values.
  // A failed ASSERT leaves this function only; the calling test goes on.
  ASSERT_FALSE(rows.empty());
  wxFont bold = tree.GetFont();
  bold.MakeBold();
  // The widest text of each column, with what it needs beside it.
  std::vector<std::pair<int, wxString>> needed;
  for (unsigned c = 0; c < tree.GetColumnCount(); ++c) {
    const wxString title = tree.GetColumn(c)->GetTitle();
    // The header is the first candidate, and a row replaces it only when wider. In column 0 a
    // header 100 pixels wide needs 108, and a text 90 wide needs 90 + 8 + 16 = 114, so the text
    // sets the need.
    std::pair<int, wxString> widest{tree.GetTextExtent(title).x + text_room, "header " + title};
    for (const wxDataViewItem& item : rows) {
      const wxString text = tree.GetItemText(item, int(c));
      int width = 0;
      // A bold row is measured in the bold font, as it takes more room; a null font means the
      // control's own.
      tree.GetTextExtent(text, &width, nullptr, nullptr, nullptr,
                         tree.IsItemBold(item) ? &bold : nullptr);
      width += text_room + (c == 0 ? image : 0);
      if (width > widest.first) widest = {width, text};
    }
    needed.push_back(widest);
  }
  auto all_fit = [&] {
    for (unsigned c = 0; c < needed.size(); ++c)
      if (tree.GetColumn(c)->GetWidth() < needed[c].first) return false;
    return true;
  };
  // The result is not looked at: after a timeout the loop below names each column that is too
  // narrow and the text that needs more.
  wx_session::pump_until(all_fit, milliseconds(10000));
  for (unsigned c = 0; c < needed.size(); ++c)
    EXPECT_GE(tree.GetColumn(c)->GetWidth(), needed[c].first)
        << "\"" << needed[c].second << "\" in \"" << tree.GetColumn(c)->GetTitle() << "\"";
}

TEST_F(MediaView, ColumnsShowTheirHeadersAndValuesWhole) {
  media_view_dialog* d = open(2);
  d->add_named(media_family::tape);
  ASSERT_EQ(rows_named(d, media_family::tape, name_).size(), 1u);
  expect_columns_fit(*d->tree_list()->tree);
  d->press_cancel();
  d->Destroy();
}

TEST_F(MediaView, GroupBoxesHoldTheirWholeButtonsAndHelpSaysThereIsNone) {
  std::vector<std::string> said;
  // Answers the message boxes in place of a user and keeps their text for the check at the end.
  answer_ = [&](const std::string& text, long) {
    said.push_back(text);
    return wxID_OK;
  };
  media_view_dialog* d = open(2);
  ASSERT_TRUE(wx_session::pump_until([&] { return d->IsShownOnScreen(); }));
  for (int id : {media_view_dialog::tape_id, media_view_dialog::disk_id, media_view_dialog::cd_id,
                 media_view_dialog::import_id, media_view_dialog::edit_id,
                 media_view_dialog::delete_id}) {
    wxWindow* button = d->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    // Inside its group box, whole: no narrower than its icon and caption ask for.
    auto* box = dynamic_cast<wxStaticBox*>(button->GetParent());
    ASSERT_NE(box, nullptr) << id;
    // The button is a child of the box, so its rectangle counts from the box's client area, which
    // as a rectangle built from a size alone starts at 0,0.
    const wxRect inside(box->GetClientSize());
    EXPECT_TRUE(inside.Contains(button->GetRect())) << id;
    EXPECT_GE(button->GetSize().x, button->GetBestSize().x) << id;
  }
  wxWindow* help = d->FindWindow(wxID_HELP);
  ASSERT_NE(help, nullptr);
  wxCommandEvent press(wxEVT_BUTTON, wxID_HELP);
  press.SetEventObject(help);
  // Sent to the button as a click would be; a command event nobody handles there travels up to the
  // parents, so a handler in the dialog gets it too.
  help->GetEventHandler()->ProcessEvent(press);
  EXPECT_EQ(said, std::vector<std::string>{not_present_text});
  d->press_cancel();
  d->Destroy();
}

// Every shown control of `top` below it, depth first.
void shown_controls(wxWindow* top, std::vector<wxWindow*>& out) {
  for (wxWindow* child : top->GetChildren()) {
    // A hidden control is left out with all below it, and a top-level child is a window of its
    // own, not part of this layout.
    if (child->IsTopLevel() || !child->IsShown()) continue;
    out.push_back(child);
    shown_controls(child, out);
  }
}

// Looks at the ancestors only, so a window does not hold itself.
bool holds(const wxWindow* outer, const wxWindow* inner) {
  for (const wxWindow* w = inner->GetParent(); w != nullptr; w = w->GetParent())
    if (w == outer) return true;
  return false;
}

// At its default size no control of the dialog lies over another (a group box encloses its
// own buttons, and nothing else), and every button is at least as wide as its caption.
TEST_F(MediaView, NoControlCoversAnotherAndEveryButtonHoldsItsCaption) {
  for (const int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    media_view_dialog* d = open(kind);
    ASSERT_TRUE(wx_session::pump_until([&] { return d->IsShownOnScreen(); }));
    std::vector<wxWindow*> controls;
    shown_controls(d, controls);
    // With few or no controls found, the loops below would pass without having compared much.
    ASSERT_GE(controls.size(), 12u);
    for (size_t i = 0; i < controls.size(); ++i)
      for (size_t j = i + 1; j < controls.size(); ++j) {
        wxWindow* a = controls[i];
        wxWindow* b = controls[j];
        if (holds(a, b) || holds(b, a)) continue;
        // The controls have different parents, so both rectangles are taken in the dialog's
        // coordinates before they are compared.
        const wxRect at = gui_test::allocated_rect(*a, *d), bt = gui_test::allocated_rect(*b, *d);
        // An empty rectangle is also the answer when GTK's functions are not found, and it
        // intersects nothing, so the overlap check would pass on it.
        ASSERT_FALSE(at.IsEmpty());
        EXPECT_FALSE(at.Intersects(bt))
            << a->GetClassInfo()->GetClassName() << " \"" << a->GetLabel() << "\" over "
            << b->GetClassInfo()->GetClassName() << " \"" << b->GetLabel() << "\"";
      }
    for (wxWindow* w : controls) {
      if (dynamic_cast<wxAnyButton*>(w) == nullptr && dynamic_cast<CFlatButton*>(w) == nullptr)
        continue;
      // A shaded button's caption stands beside its icon, with room at both sides.
      const auto* flat = dynamic_cast<CFlatButton*>(w);
      const int room = flat != nullptr ? flat->CaptionArea().width : w->GetClientSize().x;
      // The mnemonic's "&" is not drawn, so it must not count in the width.
      const wxString caption = wxControl::RemoveMnemonics(w->GetLabel());
      EXPECT_GE(room, w->GetTextExtent(caption).x + 2 * caption_margin)
          << caption << " in " << w->GetSize().x << " pixels";
    }
    d->press_cancel();
    d->Destroy();
  }
}

TEST_F(MediaView, DeletingOneOfTwoTapesWithOneNameRemovesOnlyThatVolume) {
  media_view_dialog* d = open(2);
  d->add_named(media_family::tape);
  d->add_named(media_family::tape);
  // OK keeps both tapes, which the second dialog then finds in the catalogue as media it did not
  // add itself.
  d->press_ok();
  EXPECT_EQ(d->choice().name, name_);
  EXPECT_TRUE(d->choice().ok);
  d->Destroy();
  ASSERT_EQ(volumes_named(name_).size(), 2u);

  d = open(2);
  const std::vector<uint32_t> rows = rows_named(d, media_family::tape, name_);
  ASSERT_EQ(rows.size(), 2u);
  // Chosen by volume number, as the name would fit both rows. The checks below expect rows[0] to
  // be the one left, in the table as in the tree.
  d->select(d->row_of(rows[1]));
  EXPECT_TRUE(d->button(media_view_dialog::delete_id)->IsEnabled());
  EXPECT_FALSE(d->button(media_view_dialog::edit_id)->IsEnabled());  // tapes have none
  d->remove();
  const std::vector<std::string> left = volumes_named(name_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(volume_of(left[0]), std::to_string(rows[0]));
  EXPECT_EQ(rows_named(d, media_family::tape, name_), (std::vector<uint32_t>{rows[0]}));
  // Deleting is final: Cancel is gone, OK stays.
  EXPECT_FALSE(d->button(wxID_CANCEL)->IsEnabled());
  EXPECT_TRUE(d->button(wxID_OK)->IsEnabled());
  EXPECT_TRUE(d->choice().media_deleted);
  d->Destroy();
}

TEST_F(MediaView, DeletingAFamilyAsksFirstAndTheRestoreViewDropsIt) {
  const change_result added = add_medium(name_, 2, std::time(nullptr));
  ASSERT_TRUE(added.ok) << added.failure;
  MediaTypes dropped{};
  int drops = 0;
  restore_view().RemoveMediaGroups = [&](const MediaTypes& families, bool imports) {
    dropped = families;
    // One number tells both the calls and their kind: a call without imports adds 1, one with
    // imports 100. The 1 expected at the end thus means a single call, without imports.
    drops += imports ? 100 : 1;
  };
  media_view_dialog* d = open(2);
  d->select(d->group(media_family::tape));
  EXPECT_TRUE(d->button(wxID_OK)->IsEnabled());

  // The answer No must leave everything as it was: the medium, the Cancel button and the restore
  // view.
  answer_ = [](const std::string&, long) { return wxID_NO; };
  d->remove();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Tape Backups"), std::string::npos);
  EXPECT_EQ(volumes_named(name_).size(), 1u);
  EXPECT_TRUE(d->button(wxID_CANCEL)->IsEnabled());
  EXPECT_EQ(drops, 0);

  answer_ = [](const std::string&, long) { return wxID_YES; };
  d->remove();
  EXPECT_TRUE(volumes_named(name_).empty());
  EXPECT_EQ(drops, 1);
  // The tape group covers the types 2 and 3, so both are dropped together; type 1, the disk
  // locations, is not.
  EXPECT_TRUE(dropped.family[2] && dropped.family[3] && !dropped.family[1]);
  ASSERT_TRUE(d->group(media_family::tape).IsOk());
  // The whole family goes, not just this test's medium, so tapes that earlier tests left in the
  // shared tables are removed as well. The empty group itself stays in the tree.
  EXPECT_TRUE(d->tree_list()->tree->GetChildItems(d->group(media_family::tape)).empty());
  EXPECT_FALSE(d->button(wxID_CANCEL)->IsEnabled());
  d->press_ok();
  EXPECT_EQ(d->choice().name, any_media_text);
  d->Destroy();
}

TEST_F(MediaView, DiskLocationsAddOnceAndMoveToAnotherFolder) {
  const std::string folder = "C:\\" + name_ + "\\";
  std::string picked = folder;
  media_view_dialog* d = open(1);
  // Captures picked by reference, so assigning to it later changes what the next folder prompt
  // answers.
  d->pick_folder = [&](const std::string&, std::string& out) {
    out = picked;
    return true;
  };
  EXPECT_FALSE(d->button(media_view_dialog::tape_id)->IsEnabled());
  d->add_disk();
  // The table holds the location without the closing backslash, while the dialog's choice keeps
  // the folder as it was picked.
  const std::string location = "C:\\" + name_;
  ASSERT_EQ(volumes_named(location).size(), 1u);
  EXPECT_EQ(volumes_named(location)[0].substr(volumes_named(location)[0].find('|')), "|1");
  EXPECT_EQ(d->choice().name, folder);
  d->add_disk();  // known already: nothing added
  EXPECT_EQ(volumes_named(location).size(), 1u);

  const uint32_t vol = std::stoul(volume_of(volumes_named(location)[0]));
  d->select(d->row_of(vol));
  EXPECT_TRUE(d->button(media_view_dialog::edit_id)->IsEnabled());
  picked = location + "-moved";
  d->edit_location();
  EXPECT_EQ(volumes_named(location + "-moved").size(), 1u);
  d->select(d->root());
  EXPECT_FALSE(d->button(wxID_OK)->IsEnabled());
  // Looked up again by the new path, so the test does not depend on the edit keeping the volume
  // number.
  d->select(d->row_of(std::stoul(volume_of(volumes_named(location + "-moved")[0]))));
  d->press_ok();
  EXPECT_EQ(d->choice().name, location + "-moved");
  EXPECT_EQ(d->choice().kind, 1);
  d->Destroy();
}

TEST_F(MediaView, TheRunTimeNameBoxChoosesAnyMedia) {
  media_view_dialog* d = open(4);
  auto* box = dynamic_cast<wxCheckBox*>(d->button(media_view_dialog::run_time_id));
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->IsShown());
  // No medium is chosen yet, so OK waits; ticking the box is enough to enable it.
  EXPECT_FALSE(d->button(wxID_OK)->IsEnabled());
  d->set_run_time_name(true);
  EXPECT_TRUE(d->button(wxID_OK)->IsEnabled());
  d->press_ok();
  EXPECT_EQ(d->choice().name, any_media_text);
  EXPECT_TRUE(d->choice().run_time_name);
  d->Destroy();
  d = open(1);
  // For a disk the box still exists and can be asked for by its id, but is hidden.
  EXPECT_FALSE(d->button(media_view_dialog::run_time_id)->IsShown());
  d->Destroy();
}

TEST_F(MediaView, AnEmptyMediaNameIsRefused) {
  add_media_dialog dialog(frame_);
  dialog.Show();
  EXPECT_FALSE(dialog.accept());
  // The whole list is compared, so the refusal must give exactly one message.
  EXPECT_EQ(
      messages_,
      (std::vector<std::string>{"Missing or invalid media name.\nPlease re-enter a media name."}));
  dialog.field()->SetValue("Friday");
  EXPECT_TRUE(dialog.accept());
  EXPECT_EQ(dialog.name(), "Friday");
}

}  // namespace
}  // namespace qr::desktop::devices::testing
