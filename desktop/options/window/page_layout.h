#pragma once
// Small helpers the pages share to lay out their controls, and the folder picker they use.

#include <string>

#include <wx/sizer.h>
#include <wx/string.h>

class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxWindow;
struct _QR_DEVICES;

namespace qr::desktop::options {

wxString wx_text(const std::string& text);
std::string utf8(const wxString& text);

// A label that wraps at the page's width.
wxStaticText* add_label(wxWindow* parent, wxSizer* sizer, int id, const std::string& text);
wxCheckBox* add_check(wxWindow* parent, wxSizer* sizer, int id, const std::string& text,
                      bool value);
// `first` starts a group of radios.
wxRadioButton* add_radio(wxWindow* parent, wxSizer* sizer, int id, const std::string& text,
                         bool first = false);
// A label and a text field beside it, with an optional "..." Browse button of `browse_id`.
wxTextCtrl* add_field(wxWindow* parent, wxSizer* sizer, int id, const std::string& label,
                      const std::string& value, int browse_id = 0, long style = 0);

// The folder picker (CFolderPicker): the Windows path of a folder the system can use with the
// engine's devices, or empty when cancelled.
std::string pick_folder(wxWindow* parent, const std::string& title, const std::string& start,
                        const _QR_DEVICES* devices);

}  // namespace qr::desktop::options
