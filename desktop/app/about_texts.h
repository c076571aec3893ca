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

// The product block around one program's line (its title and version).
inline std::string about_product_block(std::string_view program_line) {
  return std::string(about_maker) + "\n" + about_web_address + "\n\n" + std::string(program_line) +
         "\n\n" + about_rights_notice;
}

// The product block of the program titled `title`, at the product's version.
inline std::string about_product_text(std::string_view title) {
  return about_product_block(std::string(title) + "   " + version_text);
}

}  // namespace qr::desktop
