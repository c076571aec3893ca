#pragma once
// The two small dialogs of the restore view's Import: CImportDlg asks whether the set lies on
// disk or on tape, CImportTapeDlg which tape drive holds it. Both are modal; the caller reads
// their member after OK (Cancel leaves nothing to do).
//
// With no tape drive in the engine's device list the tape dialog says "No tape device found"
// and offers no OK, so a device is always chosen when it ends with OK.

#include <wx/dialog.h>

#include <string>

#include "control/control_records.h"

class wxChoice;
class wxRadioButton;

namespace qr::desktop {

class CImportDlg : public wxDialog {
 public:
  enum { id_disk = 1884, id_tape = 1885 };
  enum source { source_none = 0, source_disk = 1, source_tape = 2 };

  explicit CImportDlg(wxWindow* parent);
  // Disk when "Import from disk..." is checked, tape otherwise (also with neither checked).
  void OnOK();
  // Checks the radio `id` as a click does.
  void Check(int id);

  int m_source = source_none;

 private:
  wxRadioButton* unchosen_;
  wxRadioButton* disk_;
  wxRadioButton* tape_;
};

class CImportTapeDlg : public wxDialog {
 public:
  enum { id_label = 1682, id_devices = 1882 };

  // `devices`: the engine's device list, whose tape drives the list offers in device order.
  CImportTapeDlg(wxWindow* parent, const _QR_DEVICES& devices);
  void OnOK();
  wxChoice* devices() const { return choice_; }

  std::string m_deviceName;
  int m_deviceIndex = -1;  // in the engine's device list; -1 none

 private:
  wxChoice* choice_;
};

// The frame's and the view's tape choice: the device index of the tape drive chosen, or -1.
int ChooseImportTape(wxWindow* parent);
// Starts the import of the set on the tape drive `device` (no script is written: the engine
// takes the drive from the script path).
void ImportFromTape(wxWindow* parent, int device);

}  // namespace qr::desktop
