#pragma once
// The texts of the About boxes of the desktop program, the tray and tapeconf: one product, one
// version. The product block is the maker, the web address, the program's title with the
// version, and the rights notice; below it the notice against unauthorised copying.

#include <string>
#include <string_view>

#include "desktop/app/desktop_texts.h"

namespace qr::desktop {

inline constexpr char about_maker[] = "Quorlith";
inline constexpr char about_web_address[] = "https://quorlith.org";
inline constexpr char about_rights_notice[] = "Copyright (C) 2026 Quorlith. All rights reserved.";
inline constexpr char about_legal_notice[] =
    "This program is protected by copyright law. Copying or distributing it, or any part of "
    "it, without the maker's permission may lead to civil and criminal penalties.";

// The product block of the program titled `title`.
inline std::string about_product_text(std::string_view title) {
  return std::string(about_maker) + "\n" + about_web_address + "\n\n" + std::string(title) + "   " +
         version_text + "\n\n" + about_rights_notice;
}

}  // namespace qr::desktop
