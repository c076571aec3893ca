#pragma once
// The wizard's options page (CBkpOptPropPage): verification, software compression, ACL file
// permissions and virus scanning with its action on infected files.

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "desktop/wizard/window/wizard_sheet.h"
#include "desktop/wizard/wizard_options.h"

namespace qr::desktop {

class CBkpOptPropPage : public wizard_page_window {
 public:
  static constexpr int heading_id = 1422, verify_id = 1424, compress_id = 1425, acl_id = 1563,
                       virus_id = 1640, action_group_id = 1641, skip_note_id = 1643,
                       ignore_note_id = 1645;

  explicit CBkpOptPropPage(CBackupRestoreWizPropSheet* sheet);

  // What the page shows is the job's from the start: the defaults it opens with go into the
  // job at once, and leaving it either way stores the boxes, so that Back and Next never show
  // or write anything but what the user saw.
  void init_page() override;
  bool next() override;
  bool back() override;
  void refresh() override { ShowJobValues(); }

  // Shows the job's options again.
  void ShowJobValues();

 private:
  void show(const options_boxes& boxes);
  options_boxes shown() const;
  void apply_virus_rule();

  wxCheckBox* verify_ = nullptr;
  wxCheckBox* compress_ = nullptr;
  wxCheckBox* acl_ = nullptr;
  wxCheckBox* virus_ = nullptr;
  wxStaticBox* group_ = nullptr;
  wxRadioButton* skip_ = nullptr;
  wxRadioButton* ignore_ = nullptr;
  wxStaticText* skip_note_ = nullptr;
  wxStaticText* ignore_note_ = nullptr;
};

}  // namespace qr::desktop
