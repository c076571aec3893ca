#pragma once
// Lines of the desktop's small text files (option files, selection lists, filter lists).
// They are written with CR LF ends and read with LF or CR LF, whole, however long.

#include <string>
#include <string_view>
#include <vector>

namespace qr::desktop {

// The lines of the text without their ends; a last line without an end counts, an empty
// text has none.
std::vector<std::string> split_text_lines(std::string_view text);

// The lines, each followed by CR LF.
std::string join_text_lines(const std::vector<std::string>& lines);

}  // namespace qr::desktop
