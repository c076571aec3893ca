#pragma once
// "Add New Media": the name of a new CD/DVD medium or tape, at most 40 characters. OK with an
// empty name says so and stays open.

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;

namespace qr::desktop::devices {

inline constexpr int media_name_limit = 40;

class add_media_dialog : public wxDialog {
 public:
  static constexpr int name_id = 1832;
  explicit add_media_dialog(wxWindow* parent);

  std::string name() const;
  wxTextCtrl* field() const { return name_; }
  // What OK does: false (after the message) when the name is empty.
  bool accept();

 private:
  wxTextCtrl* name_;
};

}  // namespace qr::desktop::devices
