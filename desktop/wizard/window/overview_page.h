#pragma once
// The wizard's overview page (CBkpOviewPropPage): the job's name, device, destination,
// contents and options as the pages collected them, or as a saved job's script reads back.
// Next saves the job (wizard_overview_step.h); when the script cannot be written the user is
// told why (message 420) and the wizard stays here, so the completion page never runs or
// schedules a job file that does not exist. Back makes the next pass write the job again.

#include <wx/stattext.h>

#include <array>

#include "desktop/wizard/window/wizard_sheet.h"

namespace qr::desktop {

class CBkpOviewPropPage : public wizard_page_window {
 public:
  static constexpr int heading_id = 1540, subtitle_id = 1541;
  // The value labels: job name, device, destination, contents, options.
  static constexpr std::array<int, 5> value_ids{1543, 1545, 1547, 1549, 1553};

  explicit CBkpOviewPropPage(CBackupRestoreWizPropSheet* sheet);

  void init_page() override { ShowOverview(true); }
  void refresh() override { RefreshOverview(); }
  bool next() override;
  bool back() override;

  // Fills the value labels again, as a page shown before does when entered again.
  void RefreshOverview() { ShowOverview(false); }

 private:
  void ShowOverview(bool first_showing);

  std::array<wxStaticText*, 5> values_{};
};

}  // namespace qr::desktop
