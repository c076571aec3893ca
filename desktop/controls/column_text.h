#pragma once
// The texts of a tree-list row: every column's text in one string, joined by the separator
// character 182 ('¶'), column 0 first. The separator is a character, not a byte of an encoded
// text, so that a name holding "ö" (whose UTF-8 form carries the byte 182) stays whole.

#include <string>
#include <string_view>

namespace qr::desktop {

inline constexpr wchar_t column_separator = L'\u00B6';

// The n-th segment of the joined text; empty when the text has fewer segments.
std::wstring column_text(std::wstring_view joined, size_t column);

// Replaces exactly the n-th segment, keeping every other one (empty ones included); when the
// text has fewer segments, separators are appended until the new text lands in segment n.
void set_column_text(std::wstring& joined, size_t column, std::wstring_view text);

}  // namespace qr::desktop
