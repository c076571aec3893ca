#pragma once
// Comparisons of texts with ASCII letters case folded, as the job's names and paths compare.

#include <string_view>

namespace qr::engine {

bool begins_with_folded(std::u16string_view text, std::u16string_view prefix);
bool equals_folded(std::u16string_view a, std::u16string_view b);

}  // namespace qr::engine
