#pragma once
// The capitalisation of the titles this system makes up for itself (window captions, box
// captions), in the form most of the product's titles have ("Overview of Backup Settings",
// "Complete the Restore Process"): every word capitalised but the short joining words (a,
// the, of, to, for, and...) inside the title. Titles the product has always had are kept as
// they are, whatever their form.

#include <string>
#include <string_view>

namespace qr::desktop {

// `title` in that form; words that are not words (a dash, "&&", a number) stay as they are.
std::string title_case(std::string_view title);
bool is_title_case(std::string_view title);

}  // namespace qr::desktop
