#pragma once
// The tray's About box: modeless and without owner, one at a time (opening it again replaces
// the open one), brought to the front. It shows the product block (maker, web address, the
// application title and version, the rights notice) in black bold Arial and, below it, the
// notice against unauthorised copying; OK closes it.

#include <wx/dialog.h>

namespace qr::monitor {

inline constexpr char about_maker[] = "Quorlith";
inline constexpr char about_web_address[] = "https://quorlith.org";
inline constexpr char about_version[] = "1.0";
inline constexpr char about_rights_notice[] = "Copyright (C) 2026 Quorlith. All rights reserved.";
inline constexpr char about_legal_notice[] =
    "This program is protected by copyright law. Copying or distributing it, or any part of "
    "it, without the maker's permission may lead to civil and criminal penalties.";

class about_dialog : public wxDialog {
 public:
  // Closes an About box that is open and opens a new one.
  static void open();

 private:
  about_dialog();
  ~about_dialog() override;
};

}  // namespace qr::monitor
