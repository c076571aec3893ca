#pragma once
// "Select Destination": restore to the original location, or to a temporary folder chosen
// with Browse. Next refuses a temporary location without its folder, with a message, and
// stays.
//
// The first showing starts from the job options' restore place and folder; later showings
// from what the job holds.

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wizard.h>

#include "desktop/app/options_record.h"
#include "desktop/app/wizard_job.h"

namespace qr::desktop {

namespace destination_page_id {
inline constexpr int heading = 1586;
inline constexpr int original = 1587;
inline constexpr int temporary = 1588;
inline constexpr int label = 1589;
inline constexpr int folder = 1309;
inline constexpr int browse = 1590;
}  // namespace destination_page_id

class CRstTypeDestPropPage : public wxWizardPageSimple {
 public:
  CRstTypeDestPropPage(wxWizard* parent, WizardJobRecord& job, const OptionsRecord& job_options);

  void Arrive();
  void ChooseOriginal();
  void ChooseTemporary();
  // Browse's choice (a Windows path), as the folder picker gives it.
  void ChooseFolder(const std::string& folder);
  // Next: true when the wizard may move on.
  bool Leave();
  // Back: the choices as shown go into the job, so that they show again on the way forward.
  void Keep();

 private:
  // The temporary location's label, field and Browse, for the temporary choice alone.
  void enable_temporary_location(bool on);
  void Browse();

  WizardJobRecord& job_;
  const OptionsRecord& job_options_;
  bool shown_ = false;
  wxRadioButton* original_;
  wxRadioButton* temporary_;
  wxStaticText* label_;
  wxTextCtrl* folder_;
  wxButton* browse_;
};

}  // namespace qr::desktop
