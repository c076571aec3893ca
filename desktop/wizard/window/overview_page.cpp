/*
 * Lays the job's settings out as a grid of captions and values, fills the values from the job
 * whenever the page is shown, and saves the job when the user goes on. The texts come ready from
 * make_overview, so nothing is worked out in the controls. Saving gathers the options, the devices
 * and the folders into one context for save_wizard_job, whose result decides whether the wizard
 * may leave the page.
 */
#include "desktop/wizard/window/overview_page.h"

#include <wx/font.h>
#include <wx/sizer.h>

#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/message.h"
#include "desktop/backup/backup_devices.h"
#include "desktop/wizard/script/wizard_script_texts.h"
#include "desktop/wizard/window/what_page.h"
#include "desktop/wizard/window/wizard_page_parts.h"
#include "desktop/wizard/wizard_overview_step.h"

namespace qr::desktop {

CBkpOviewPropPage::CBkpOviewPropPage(CBackupRestoreWizPropSheet* sheet)
    : wizard_page_window(sheet, wizard_page::overview) {
  wxSizer* column =
      lay_out_backup_page(this, road_step::overview, heading_id, "Overview of Backup Settings");
  auto* subtitle = new wxStaticText(this, subtitle_id, "Please verify your backup settings");
  subtitle->SetFont(subtitle->GetFont().Italic());
  column->Add(subtitle, 0, wxBOTTOM, 12);
  static constexpr struct {
    int id;
    const char* text;
  } captions[] = {{1542, "Backup Job Name"},
                  {1544, "Backup Device"},
                  {1546, "Backup Destination"},
                  {1548, "Contents"},
                  {1552, "Options Selected"}};
  auto* grid = new wxFlexGridSizer(2, wxSize(16, 10));
  grid->AddGrowableCol(1);
  // One index ties a row together: captions, value_ids and the array in ShowOverview must keep the
  // same order and length. Index 3, for instance, pairs caption 1548 with value 1549 and the
  // contents text.
  for (size_t i = 0; i < values_.size(); ++i) {
    auto* caption = new wxStaticText(this, captions[i].id, captions[i].text);
    caption->SetFont(caption->GetFont().Bold());
    values_[i] = new wxStaticText(this, value_ids[i], "");
    grid->Add(caption);
    grid->Add(values_[i], 1, wxEXPAND);
  }
  column->Add(grid, 1, wxEXPAND);
}

void CBkpOviewPropPage::ShowOverview(bool first_showing) {
  const overview_texts texts = make_overview(
      overview_choices_of(job(), CBkpWhatPropPage::Places()), first_showing);
  // The array holds pointers into texts, which lives until the end of the function, so no string
  // is copied.
  const std::string* shown[] = {&texts.job_name, &texts.device, &texts.destination,
                                &texts.contents, &texts.options};
  for (size_t i = 0; i < values_.size(); ++i) values_[i]->SetLabel(wxString::FromUTF8(*shown[i]));
  Layout();
}

// Result 0 lets the wizard go on. With another result the user sees the result's own message, or
// cannot_create_job when it names none, followed by the detail after an empty line if there is
// one.
bool CBkpOviewPropPage::next() {
  desktop_state& state = desktop_state::get();
  std::vector<CItemInfo> disks;
  for (const disk_device& d : fill_device_combo(state.engine.devices, state.job_options).disks)
    disks.emplace_back(d.name, d.kind);
  const what_context places = CBkpWhatPropPage::Places();
  wizard_script_context context{state.default_options,  state.job_options,
                                state.engine.devices,   state.default_devices,
                                disks,                  places.program_folder,
                                places.dr_windows_folder, std::time(nullptr)};
  const wizard_write_result written = save_wizard_job(job(), context);
  if (written.result == 0) return true;
  std::string text =
      wizard_text(written.message ? written.message : wizard_text_id::cannot_create_job);
  if (!written.detail.empty()) text += "\n\n" + written.detail;
  show_text(this, text, wxOK | wxICON_ERROR);
  return false;
}

bool CBkpOviewPropPage::back() {
  job().choices.script_written = 0;
  return true;
}

}  // namespace qr::desktop
