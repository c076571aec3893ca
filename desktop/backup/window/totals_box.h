#pragma once
// The backup view's "File Selection Totals": a self-contained panel with the check box
// "Display file selection totals" and, below it, the group that shows the selection's
// "Estimated Files:", "Estimated Size:" and, for removable disks and CD/DVD writers, the
// "Enter Media Size:" field (MB; from 1000 on whole GB) with the "Estimated # of Media:".
//
// How the view uses it:
//   auto* totals = new totals_box(page);           // place it in the page's sizer
//   totals->SetDeviceKind(kind);                    // on every device change
//   list->SetBeforeToggleHandler([totals] { totals->BeforeToggle(); });
//   list->SetToggledHandler([totals](const std::string& path, bool added, bool incremental) {
//     totals->ItemToggled(path, added, incremental);  // after each check toggle
//   });                                             // (the tree's toggles the same way)
//   totals->Recount();                              // new or opened job, DR selection, Refresh
//
// Ticking the box starts a full recount of the backup table and shows the group; clearing it
// hides the group. Its state is the default options' Bck_Display_Calc (desktop_state). The
// count runs on its own thread (selection_totals), with its dialog (totals_runner); this panel
// rewrites the texts once the count has published. Cancel in the dialog stops the count,
// clears the box and hides the totals.

#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "desktop/backup/selection_totals.h"
#include "desktop/backup/window/totals_runner.h"

class wxCheckBox;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

namespace qr::desktop {

class totals_box : public wxPanel {
 public:
  explicit totals_box(wxWindow* parent, wxWindowID id = wxID_ANY);
  ~totals_box() override;

  // The view's device kind (-1 none): the media-size controls show for removable disks (0)
  // and the CD/DVD writers (4, 6, 7).
  void SetDeviceKind(int kind);
  int GetDeviceKind() const { return device_kind_; }

  // Whether the totals are shown (the box is ticked); setting it acts as a click.
  bool TotalsShown() const;
  void ShowTotals(bool shown);

  // A check toggle of the tree or the list is about to change the backup table: the count
  // running stops first, so that it never publishes figures read half-way through the change.
  void BeforeToggle();
  // A check toggle of the tree or the list, after the toggle: adjusts the totals by the item
  // (`added`: it was ticked; `incremental`: it showed 1 or 2 before) while the box is ticked.
  void ItemToggled(const std::string& path, bool added, bool incremental);
  // A full recount while the box is ticked.
  void Recount();
  // The selection was dropped (Refresh): the count running stops and the totals are 0.
  void Zero();
  // Rewrites the three texts from the published totals.
  void UpdateTotalsText();

  // The media size field's text.
  wxString GetMediaSize() const;
  void SetMediaSize(const wxString& text);

  // The counter each count walks the file system with; by default over the job's options and
  // the default filter lists at the time of the count.
  using counter_factory = std::function<item_counter()>;
  void SetCounterFactory(counter_factory factory) { counter_factory_ = std::move(factory); }

  selection_totals& Totals() { return runner_->Totals(); }
  // The texts as shown, for tests.
  wxString FilesText() const;
  wxString SizeText() const;
  wxString MediaText() const;
  bool MediaControlsShown() const;

 private:
  void Start(totals_request request);
  void ShowControls(bool shown);
  void OnBox(wxCommandEvent& event);
  void OnMediaSize(wxCommandEvent& event);
  void OnCancelled();

  std::unique_ptr<totals_runner> runner_;
  counter_factory counter_factory_;
  int device_kind_ = -1;

  wxCheckBox* box_ = nullptr;
  wxStaticBox* group_ = nullptr;
  wxStaticText* files_ = nullptr;
  wxStaticText* size_ = nullptr;
  wxStaticText* media_label_ = nullptr;
  wxTextCtrl* media_size_ = nullptr;
  wxStaticText* media_unit_ = nullptr;
  wxStaticText* media_ = nullptr;
};

}  // namespace qr::desktop
