/*
 * Builds the property sheet of one device: read-only information pages first, then a settings page
 * the user can edit. The device type chooses the pages; with no information pages there is no
 * settings page either. The settings page is prepared when its tab is selected, and OK passes
 * through its leave() and then finish_ok() before the sheet closes.
 */
#include "desktop/devices/window/device_properties_sheet.h"

#include <wx/bookctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdio>

#include "desktop/backup/backup_devices.h"
#include "desktop/controls/small_controls.h"
#include "desktop/controls/window_spacing.h"
#include "desktop/devices/device_rows.h"
#include "desktop/devices/device_texts.h"
#include "desktop/options/window/devices_page.h"
#include "desktop/options/window/program_options_sheet.h"

namespace qr::desktop::devices {

// The rows are worked out once and kept, so value_of() answers from the same data the labels show.
// Later changes in the device list do not reach an open page.
info_page_panel::info_page_panel(wxWindow* parent, info_page page, const _QR_DEVICES& devices,
                                 int index)
    : wxPanel(parent, wxID_ANY), page_(page) {
  rows_ = page_rows(page, devices, index, user_number_format());
  auto* grid = new wxFlexGridSizer(2, FromDIP(wxSize(12, 6)));
  for (const info_row& row : rows_) {
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(row.label)), 0,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, row.control, wxString::FromUTF8(row.value)), 0,
              wxALIGN_CENTER_VERTICAL);
  }
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 0, wxALL, FromDIP(window_edge));
  // Wide enough that the sheet shows all four tabs.
  SetMinSize(FromDIP(wxSize(640, 300)));
  // The index is checked because the space arrays are read with it directly; without a valid
  // device the page has rows but no pie, and pie_percent() gives -1.
  if (page == info_page::cd_general && index >= 0 && index < device_count(devices)) {
    pie_ = new CPieChart(this, 1687, wxDefaultPosition, FromDIP(wxSize(160, 100)));
    pie_->SetColors(wxColour(255, 0, 255), wxColour(0, 0, 255));
    // A default number format is enough, as only the percentage is taken from the result.
    pie_->SetPercent(
        space_of(devices.totspace[index], devices.freespace[index], number_format{}).used_percent);
    sizer->Add(pie_, 0, wxLEFT | wxBOTTOM, FromDIP(window_edge));
  }
  SetSizer(sizer);
}

std::string info_page_panel::value_of(const std::string& label) const {
  for (const info_row& row : rows_)
    if (row.label == label) return row.value;
  return {};
}

int info_page_panel::pie_percent() const { return pie_ ? pie_->percent() : -1; }

device_properties_sheet::device_properties_sheet(wxWindow* parent, options::option_session& session,
                                                 int device) {
  const _QR_DEVICES& devices = *session.devices;
  // An index outside the list becomes type -1, which also keeps the caption below from reading a
  // name that does not exist.
  const int type = device >= 0 && device < device_count(devices) ? devices.devtype[device] : -1;
  char caption[160];
  // snprintf cuts a long device name to the buffer, 159 bytes and the closing zero.
  std::snprintf(caption, sizeof caption, text::properties_caption,
                type < 0 ? "" : field_text(devices.name[device]).c_str());
  // The device sheets edit the default device table.
  session.job_settings = false;
  // The style has to be set before Create(), which builds the book control that the pages below
  // take as their parent.
  SetSheetStyle(wxPROPSHEET_NOTEBOOK);
  Create(parent, wxID_ANY, wxString::FromUTF8(caption));
  CreateButtons(wxOK | wxCANCEL);
  for (const info_page page : info_pages(type)) {
    auto* panel = new info_page_panel(GetBookCtrl(), page, devices, device);
    info_.push_back(panel);
    GetBookCtrl()->AddPage(panel, wxString::FromUTF8(page_title(page)));
  }
  if (!info_.empty()) {
    settings_ = new options::device_settings_page(
        GetBookCtrl(), session,
        type == device_tape ? options::settings_page::tape : options::settings_page::cd_dvd,
        device);
    GetBookCtrl()->AddPage(settings_, settings_->title());
  }
  note_ = options::add_sheet_note(*this);
  LayoutDialog();
  // Bound after the pages are added, so the handler reacts to later tab changes; comparing page
  // pointers avoids relying on the number of information pages.
  GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    if (settings_ && GetBookCtrl()->GetPage(size_t(e.GetSelection())) == settings_)
      settings_->show_first_time();
  });
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        // When leave() returns false the sheet stays open and nothing is stored.
        if (settings_ && !settings_->leave()) return;
        finish_ok();
        EndModal(wxID_OK);
      },
      wxID_OK);
  CentreOnParent();
}

// A settings page the user never opened is skipped, so OK leaves that device's stored settings as
// they were.
void device_properties_sheet::finish_ok() {
  if (settings_ && settings_->was_shown()) settings_->store();
}

}  // namespace qr::desktop::devices
