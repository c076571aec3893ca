// qrcontrols_gallery: every shared control in one window (or one dialog, by name), for people
// to look at what a user sees (screenshots.sh saves each as a PNG).
//   qrcontrols_gallery [controls|picker|tiled|validating]

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "desktop/controls/flat_button.h"
#include "desktop/controls/folder_picker.h"
#include "desktop/controls/link_label.h"
#include "desktop/controls/page_tab_ctrl.h"
#include "desktop/controls/resize_layout.h"
#include "desktop/controls/small_controls.h"
#include "desktop/controls/tree_list_ctrl.h"
#include "desktop/controls/validating_dialog.h"

namespace qr::desktop {
namespace {

// Asks for the 32 x 32 size that the command buttons' icons have.
wxBitmapBundle art(const wxArtID& id) { return wxArtProvider::GetBitmapBundle(id, wxART_OTHER, wxSize(32, 32)); }

// Builds a sample tree three levels deep. The column widths add up to 190 + 110 + 80 + 130 = 510
// pixels, which fits the 540 pixels controls_frame gives the list.
void fill_tree(CColumnTreeCtrl* tree) {
  tree->InsertColumn(0, "Name", CColumnTreeCtrl::align_left, 190);
  tree->InsertColumn(1, "Type", CColumnTreeCtrl::align_left, 110);
  tree->InsertColumn(2, "Size", CColumnTreeCtrl::align_right, 80);
  tree->InsertColumn(3, "Date", CColumnTreeCtrl::align_left, 130);
  const wxDataViewItem disk = tree->InsertItem("Disk Backups");
  tree->SetItemBold(disk, true);
  const wxDataViewItem folder = tree->InsertItem("C:\\Backups", -1, -1, disk);
  tree->SetItemText(folder, 1, "Backup Folder");
  // Each entry holds name, size and date; the type is the same for all jobs and is filled in by
  // the loop. "Nightly 9" and "Nightly 10" come out in opposite orders under a plain text sort and
  // a numeric one, so the two can be told apart here.
  const char* jobs[][3] = {{"Nightly 9", "1.2 GB", "2026-12-09 02:00"},
                           {"Nightly 10", "1.3 GB", "2026-12-10 02:00"},
                           {"Documents before the move to the new server", "88 MB",
                            "2026-12-11 18:30"}};
  for (const auto& job : jobs) {
    // The name goes in with the row as column 0. The job's second and third strings then land in
    // columns 2 and 3, because column 1 takes the fixed type.
    const wxDataViewItem row = tree->InsertItem(job[0], -1, -1, folder);
    tree->SetItemText(row, 1, "Backup Job");
    tree->SetItemText(row, 2, job[1]);
    tree->SetItemText(row, 3, job[2]);
  }
  const wxDataViewItem tape = tree->InsertItem("Tape Backups");
  const wxDataViewItem dlt = tree->InsertItem("DLT 0:3:0", -1, -1, tape);
  tree->SetItemText(dlt, 1, "Tape");
  tree->SetItemTextColour(dlt, wxColour(128, 128, 128));
  // Expanded from the outside in and after the rows are in place, so each item has its children by
  // the time it is opened.
  tree->Expand(disk, CColumnTreeCtrl::expand);
  tree->Expand(folder, CColumnTreeCtrl::expand);
  tree->Expand(tape, CColumnTreeCtrl::expand);
}

wxFrame* controls_frame() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Quorkeeper controls", wxDefaultPosition,
                            wxSize(900, 640));
  // The view is the frame's one child, and wxFrame stretches a single child over its client area,
  // so the frame needs no sizer of its own.
  auto* view = new CResizeFormView(frame);
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* right = new wxBoxSizer(wxVERTICAL);

  auto* heading = new CLinkLabel(view, wxID_ANY, "Backup sets");
  heading->SetTextColor(wxColour(128, 128, 128)).SetFontName("Arial").SetFontHeight(-15).SetFontBold(true);
  left->Add(heading, 0, wxALL, 6);
  // Proportion 1 gives the list the spare height of the left column, while the tabs below keep
  // theirs; the left column in turn takes the spare width of the window.
  auto* list = new CTreeListCtrl(view, CTreeListCtrl::frame_id, wxDefaultPosition, wxSize(540, 220));
  fill_tree(list->tree);
  left->Add(list, 1, wxEXPAND | wxALL, 6);

  auto* tabs = new CPageTabCtrl(view, wxID_ANY, wxDefaultPosition, wxSize(540, 200));
  const char* pages[] = {"General", "Advanced", "Schedule"};
  for (const char* caption : pages) {
    // The page is created as a child of the tab control before AddPage, as wxWidgets book controls
    // expect of their pages.
    auto* page = new wxPanel(tabs);
    auto* s = new wxBoxSizer(wxVERTICAL);
    s->Add(new wxStaticText(page, wxID_ANY, wxString("Settings of the ") + caption + " page."), 0, wxALL, 8);
    page->SetSizer(s);
    tabs->AddPage(page, caption);
  }
  // Has to follow the loop, since the index refers to a page already added.
  tabs->EnableTab(2, false);
  left->Add(tabs, 0, wxEXPAND | wxALL, 6);

  auto* centred = new CLinkLabel(view, wxID_ANY, "A label of two lines,\ncentred", wxDefaultPosition,
                                 wxSize(300, 44), wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL);
  right->Add(centred, 0, wxEXPAND | wxALL, 6);
  auto* disabled = new CLinkLabel(view, wxID_ANY, "A disabled label");
  disabled->SetFontBold(true).SetDisabled(true);
  right->Add(disabled, 0, wxALL, 6);

  auto* flat = new CFlatButton(view, wxID_ANY, "Backup", wxDefaultPosition, wxSize(130, 44));
  flat->SetIcons(art(wxART_HARDDISK));
  flat->SetTooltipText("Start a backup");
  right->Add(flat, 0, wxALL, 6);
  auto* shaded = new CShadedButton(view, wxID_ANY, "Restore", wxDefaultPosition, wxSize(130, 44));
  shaded->SetIcons(art(wxART_UNDO));
  // Relies on the default arguments, which are the values the views pass.
  shaded->SetShade();
  shaded->SetTooltipText("Restore files");
  right->Add(shaded, 0, wxALL, 6);
  auto* off = new CShadedButton(view, wxID_ANY, "Disabled", wxDefaultPosition, wxSize(130, 44));
  off->SetIcons(art(wxART_DELETE));
  off->SetShade();
  // Disabled after its icon and shade are set, so it shows how a fully dressed button looks when
  // greyed.
  off->Disable();
  right->Add(off, 0, wxALL, 6);

  auto* pie = new CPieChart(view, 1687, wxDefaultPosition, wxSize(200, 110));
  pie->SetColors(wxColour(0, 0, 255), wxColour(255, 0, 255));
  pie->SetPercent(30);
  right->Add(pie, 0, wxALL, 6);
  auto* note = new CFlashStatic(view, 1634, "The password is kept in the secret store.");
  note->SetTextColor(wxColour(255, 0, 0));
  right->Add(note, 0, wxALL, 6);

  columns->Add(left, 1, wxEXPAND);
  columns->Add(right, 0, wxEXPAND);
  // From here the view owns the outer sizer, and with it the nested ones; the controls belong to
  // their parent windows. Nothing in this function needs deleting.
  view->SetSizer(columns);
  return frame;
}

// A small two-field dialog with OK and Cancel, built entirely in its constructor. The parent is
// null, so it stands as a window of its own.
class field_dialog : public CValidatingDialog {
 public:
  field_dialog() : CValidatingDialog(nullptr, wxID_ANY, "Disk Properties") {
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, "Maximum size (MB):"), 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(new wxTextCtrl(this, 1500, "4096"), 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Minimum free (MB):"), 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(new wxTextCtrl(this, 1501, "100"), 1, wxEXPAND);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 12);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(sizer);
  }
  // Accepts any content, whatever number it is called with, so the sample never refuses an entry.
  bool Validate(int) override { return true; }
};

class gallery : public wxApp {
 public:
  // Shows one window chosen by the first argument and returns true so that the event loop starts;
  // an unknown word falls through to the controls window. The base OnInit is not called, so
  // wxWidgets' standard command line parser, which would reject a bare word such as "picker", does
  // not run.
  bool OnInit() override {
    const wxString what = argc > 1 ? argv[1] : wxString("controls");
    if (what == "picker") {
      // The empty device list means that no removable or CD/DVD drive except A: passes the gate
      // here.
      auto* picker = new CFolderPicker(nullptr, "Select your backup destination", {});
      picker->SetInitialFolder("C:\\");
      picker->Show();
      return true;
    }
    if (what == "tiled") {
      wxBitmap tile(48, 48);
      {
        // The inner block ends the memory DC's life before the bitmap is handed on; a bitmap still
        // selected into a DC must not be used elsewhere. The circle spans 24 - 14 = 10 to 24 + 14
        // = 38, leaving about 10 pixels free on each side of the 48-pixel tile.
        wxMemoryDC dc(tile);
        dc.SetBackground(wxBrush(wxColour(57, 66, 140)));
        dc.Clear();
        dc.SetBrush(wxBrush(wxColour(80, 90, 170)));
        dc.DrawCircle(24, 24, 14);
      }
      auto* splash = new CBitmapDialog(nullptr, tile, "Quorkeeper", wxSize(420, 240),
                                       wxCAPTION);
      auto* sizer = new wxBoxSizer(wxVERTICAL);
      // The spacer takes all spare height and so pushes the text to the bottom of the dialog.
      sizer->AddStretchSpacer();
      sizer->Add(new wxStaticText(splash, wxID_ANY, "Quorkeeper is starting..."), 0, wxALL, 20);
      splash->SetSizer(sizer);
      splash->SetTextColour(*wxWHITE);
      splash->Show();
      return true;
    }
    if (what == "validating") {
      (new field_dialog())->Show();
      return true;
    }
    controls_frame()->Show();
    return true;
  }
};

}  // namespace
}  // namespace qr::desktop

// Stands outside the namespaces because the macro defines the program's main function, which must
// be global. The class is still reachable by this qualified name, since an unnamed namespace's
// members are visible in the enclosing one within the same source file.
wxIMPLEMENT_APP(qr::desktop::gallery);
