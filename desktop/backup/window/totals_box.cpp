/*
 * Shows the estimated files, size and media count for a backup selection, and lets a checkbox
 * switch the estimate on or off. Each change becomes a request that Start hands to the runner with
 * a newly made counter. The runner calls back into UpdateTotalsText, which redraws the labels from
 * the published figures, or into OnCancelled, which switches the estimate off. The checkbox state
 * is mirrored in Bck_Display_Calc, so the next panel built opens the same way.
 */
#include "desktop/backup/window/totals_box.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/wupdlock.h>

#include "desktop/app/file_filters.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/backup/totals_texts.h"

namespace qr::desktop {
namespace {

// Kind 4, a CD writer, shows the media row; kinds 1 and 2, fixed disk and tape, do not.
bool takes_media_size(int kind) { return kind == 0 || kind == 4 || kind == 6 || kind == 7; }

// Runs for each count started, so a count uses the job options and filters in force at that
// moment.
item_counter job_counter() {
  const desktop_state& state = desktop_state::get();
  return file_system_counter(std::make_shared<const file_filter>(state.job_options, state.filters));
}

}  // namespace

totals_box::totals_box(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id), counter_factory_(job_counter) {
  // Both callbacks touch controls created further down, so no count may start before the
  // constructor has built them.
  runner_ = std::make_unique<totals_runner>(
      this, 0, [this] { UpdateTotalsText(); }, [this] { OnCancelled(); });

  box_ = new wxCheckBox(this, wxID_ANY, totals_box_label);
  group_ = new wxStaticBox(this, wxID_ANY, totals_group_label);
  files_ = new wxStaticText(group_, wxID_ANY, estimated_files_text);
  size_ = new wxStaticText(group_, wxID_ANY, estimated_size_text);
  media_label_ = new wxStaticText(group_, wxID_ANY, media_size_label);
  media_size_ = new wxTextCtrl(group_, wxID_ANY, {}, wxDefaultPosition, wxSize(70, -1), 0,
                               wxTextValidator(wxFILTER_DIGITS));
  media_unit_ = new wxStaticText(group_, wxID_ANY, media_size_unit);
  media_ = new wxStaticText(group_, wxID_ANY, estimated_media_text);

  auto* media_row = new wxBoxSizer(wxHORIZONTAL);
  media_row->Add(media_label_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  media_row->Add(media_size_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  media_row->Add(media_unit_, 0, wxALIGN_CENTER_VERTICAL);
  auto* group = new wxStaticBoxSizer(group_, wxVERTICAL);
  group->Add(files_, 0, wxALL, 4);
  group->Add(size_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
  group->Add(media_row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
  group->Add(media_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(box_, 0, wxBOTTOM, 6);
  column->Add(group, 0, wxEXPAND);
  SetSizer(column);

  box_->Bind(wxEVT_CHECKBOX, &totals_box::OnBox, this);
  media_size_->Bind(wxEVT_TEXT, &totals_box::OnMediaSize, this);

  const bool shown = desktop_state::get().default_options.Bck_Display_Calc != 0;
  // SetValue sends no checkbox event, so a remembered tick shows the controls without starting a
  // count.
  box_->SetValue(shown);
  ShowControls(shown);
  UpdateTotalsText();
}

totals_box::~totals_box() {
  // The count is joined while this window can still take its texts.
  runner_.reset();
}

void totals_box::SetDeviceKind(int kind) {
  device_kind_ = kind;
  ShowControls(TotalsShown());
}

bool totals_box::TotalsShown() const { return box_->GetValue(); }

// OnBox reads the checkbox rather than the event, so the value must be set before the call.
void totals_box::ShowTotals(bool shown) {
  box_->SetValue(shown);
  wxCommandEvent click(wxEVT_CHECKBOX, box_->GetId());
  click.SetInt(shown ? 1 : 0);
  OnBox(click);
}

void totals_box::BeforeToggle() { Totals().halt(); }

// Adjusts the totals for one path instead of counting everything again. With 305,000 bytes counted
// (297KB), adding a 20,000 byte file and removing a 300,000 byte one leaves 25,000, shown as 24KB.
// Toggles made while the box is clear can be dropped because ticking it starts a full count.
void totals_box::ItemToggled(const std::string& path, bool added, bool incremental) {
  if (!TotalsShown()) return;
  totals_request r;
  r.full = false;
  r.path = path;
  r.added = added;
  r.incremental = incremental;
  Start(std::move(r));
}

void totals_box::Recount() {
  if (!TotalsShown()) return;
  Start(totals_request{});
  UpdateTotalsText();
}

void totals_box::Zero() {
  // Halting comes first, or a running count could publish over the zeros.
  Totals().halt();
  Totals().set_published({});
  UpdateTotalsText();
}

void totals_box::Start(totals_request request) {
  runner_->Start(std::move(request), counter_factory_());
}

void totals_box::UpdateTotalsText() {
  const totals_figures f = Totals().published();
  files_->SetLabel(files_total_text(f.files));
  size_->SetLabel(size_total_text(f.bytes));
  media_->SetLabel(media_total_text(f.bytes, media_size_->GetValue().utf8_string()));
  Layout();
}

wxString totals_box::GetMediaSize() const { return media_size_->GetValue(); }
void totals_box::SetMediaSize(const wxString& text) { media_size_->SetValue(text); }
wxString totals_box::FilesText() const { return files_->GetLabel(); }
wxString totals_box::SizeText() const { return size_->GetLabel(); }
wxString totals_box::MediaText() const { return media_->GetLabel(); }
bool totals_box::MediaControlsShown() const { return media_size_->IsShown(); }

// The media row needs both a ticked box and a suitable device kind. The parent is laid out too,
// since hiding controls changes the room this panel needs.
void totals_box::ShowControls(bool shown) {
  wxWindowUpdateLocker lock(this);
  for (wxWindow* w : std::initializer_list<wxWindow*>{group_, files_, size_}) {
    w->Show(shown);
    w->Enable(shown);
  }
  const bool media = shown && takes_media_size(device_kind_);
  for (wxWindow* w :
       std::initializer_list<wxWindow*>{media_label_, media_size_, media_unit_, media_}) {
    w->Show(media);
    w->Enable(media);
  }
  Layout();
  if (GetParent() != nullptr) GetParent()->Layout();
}

void totals_box::OnBox(wxCommandEvent&) {
  const bool shown = box_->GetValue();
  if (shown) {
    Start(totals_request{});
  } else {
    runner_->StopDialogTimer();
  }
  UpdateTotalsText();
  ShowControls(shown);
  desktop_state::get().default_options.Bck_Display_Calc = shown ? 1 : 0;
}

// Also reached through SetMediaSize, as wxTextCtrl::SetValue sends wxEVT_TEXT. Only the media
// figure depends on this text, so the published bytes are reused without a new count.
void totals_box::OnMediaSize(wxCommandEvent&) {
  if (!TotalsShown()) return;
  UpdateTotalsText();
  ShowControls(true);
}

void totals_box::OnCancelled() {
  // This does not trigger OnBox, so the controls and the saved option are updated here as well.
  box_->SetValue(false);
  ShowControls(false);
  desktop_state::get().default_options.Bck_Display_Calc = 0;
}

}  // namespace qr::desktop
