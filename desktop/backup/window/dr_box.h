#pragma once
// The backup view's "Make this backup Disaster Recovery compliant": a self-contained panel
// with the check box and, below it, the red warning that a DR backup to tape overwrites the
// medium (shown only for a DR job on a tape drive).
//
// How the view uses it:
//   auto* dr = new dr_box(page, tree, list);   // the view's check-box tree and file list
//   dr->SetDeviceKind(kind);                   // on every device change
//   dr->SetSelectionChanged([=] { totals->Recount(); /* enable Backup and Save */ });
//   dr->SetInitialised(true);                  // at the end of the view's first update
//   dr->SetCompliant(job's Dr_Bck);            // a new or opened job: the box alone
//
// Ticking the box (once the view is initialised) asks "DR Backup Selection"; OK selects the
// system state, the program database and every fixed disk of the engine's device list in the
// backup table, the tree and the list show the changed rows, and the selection-changed
// handler runs; Cancel clears the box again. The box state is the job options' Dr_Bck
// (desktop_state).

#include <wx/panel.h>

#include <functional>

#include "control/control_records.h"

class wxCheckBox;
class wxStaticText;

namespace qr::desktop {

class check_shell_list;
class check_shell_tree;

class dr_box : public wxPanel {
 public:
  dr_box(wxWindow* parent, check_shell_tree* tree, check_shell_list* list,
         wxWindowID id = wxID_ANY);

  void SetDeviceKind(int kind);
  // The devices whose fixed disks a DR job takes; by default the engine's list at the time.
  void SetDevices(const _QR_DEVICES& devices);
  void SetInitialised(bool initialised) { initialised_ = initialised; }
  void SetSelectionChanged(std::function<void()> changed) { changed_ = std::move(changed); }
  // The question before selecting: true for OK. By default the "DR Backup Selection" box.
  void SetAsker(std::function<bool()> ask) { ask_ = std::move(ask); }

  bool IsCompliant() const;
  // Sets the box and Dr_Bck without selecting anything (a new or opened job).
  void SetCompliant(bool compliant);
  // A click on the box (also run by the tree and the list when a DR selection is broken).
  void OnDrCompliant();

  bool TapeWarningShown() const;

 private:
  bool Ask();
  void ShowTapeWarning();

  check_shell_tree* tree_;
  check_shell_list* list_;
  wxCheckBox* box_ = nullptr;
  wxStaticText* warning_ = nullptr;
  int device_kind_ = -1;
  bool initialised_ = false;
  bool own_devices_ = false;
  _QR_DEVICES devices_{};
  std::function<void()> changed_;
  std::function<bool()> ask_;
};

}  // namespace qr::desktop
