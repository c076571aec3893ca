/*
 * Creates controls for the option pages, adds each to the caller's sizer and returns it, so a page
 * can keep the pointer for loading and storing. Text crosses between UTF-8 std::string and
 * wxString in the two converters at the top. Sizes pass through FromDIP() so they scale with the
 * display.
 */
#include "desktop/options/window/page_layout.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "desktop/controls/folder_picker.h"
#include "desktop/controls/window_spacing.h"
#include "desktop/options/device_page_rules.h"

namespace qr::desktop::options {

wxString wx_text(const std::string& text) { return wxString::FromUTF8(text); }
std::string utf8(const wxString& text) { return text.utf8_string(); }

wxStaticText* add_label(wxWindow* parent, wxSizer* sizer, int id, const std::string& text) {
  auto* label = new wxStaticText(parent, id, wx_text(text));
  label->Wrap(parent->FromDIP(440));
  sizer->Add(label, 0, wxALL | wxEXPAND, parent->FromDIP(row_border));
  return label;
}

wxCheckBox* add_check(wxWindow* parent, wxSizer* sizer, int id, const std::string& text,
                      bool value) {
  auto* box = new wxCheckBox(parent, id, wx_text(text));
  box->SetValue(value);
  sizer->Add(box, 0, wxALL, parent->FromDIP(row_border));
  return box;
}

wxRadioButton* add_radio(wxWindow* parent, wxSizer* sizer, int id, const std::string& text,
                         bool first) {
  // wxRB_GROUP starts a new group, and later radios without it join that group. A set whose first
  // button lacks the flag would merge with the set before it.
  auto* radio = new wxRadioButton(parent, id, wx_text(text), wxDefaultPosition, wxDefaultSize,
                                  first ? wxRB_GROUP : 0);
  sizer->Add(radio, 0, wxALL, parent->FromDIP(row_border));
  return radio;
}

wxTextCtrl* add_field(wxWindow* parent, wxSizer* sizer, int id, const std::string& label,
                      const std::string& value, int browse_id, long style) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  if (!label.empty())
    row->Add(new wxStaticText(parent, wxID_ANY, wx_text(label)), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, parent->FromDIP(6));
  auto* field = new wxTextCtrl(parent, id, wx_text(value), wxDefaultPosition, wxDefaultSize, style);
  // Proportion 1 gives the field the width left over by the label and the button.
  row->Add(field, 1, wxALIGN_CENTER_VERTICAL);
  // A browse_id of 0 means no button. Only the field is returned, so the caller has to reach the
  // button through its id.
  if (browse_id)
    row->Add(
        new wxButton(parent, browse_id, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 0,
        wxLEFT | wxALIGN_CENTER_VERTICAL, parent->FromDIP(row_border));
  sizer->Add(row, 0, wxALL | wxEXPAND, parent->FromDIP(row_border));
  return field;
}

std::string pick_folder(wxWindow* parent, const std::string& title, const std::string& start,
                        const _QR_DEVICES* devices) {
  std::vector<std::string> names;
  // Without a device table the picker gets an empty list of names.
  if (devices)
    for (int i = 0; i < listed_device_count(*devices); ++i)
      names.push_back(field_text(devices->name[i]));
  CFolderPicker picker(parent, wx_text(title), std::move(names));
  // The start folder has to be set before DoBrowse(), which runs the picker.
  picker.SetInitialFolder(wx_text(start));
  return picker.DoBrowse() ? utf8(picker.GetSelectedPath()) : std::string();
}

}  // namespace qr::desktop::options
