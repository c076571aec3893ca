#pragma once
// Wildcard matching of Windows names: '*' any run of characters, '?' any one character,
// case ignored (name_compare.h). "*.*" matches every name, with or without a dot, as it did
// on Windows.

#include <string_view>

namespace qr::fs {

bool has_wildcards(std::u16string_view pattern);
bool wildcard_match(std::u16string_view pattern, std::u16string_view name);

}  // namespace qr::fs
