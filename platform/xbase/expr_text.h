#pragma once
// Expressions as comparable text: two texts that differ only in blanks outside quotes, in
// letter case outside quotes, in the quote characters used, or in naming a table's own
// columns with or without its alias, give the same canonical form. Used to find the tag whose
// key expression a filter or sort names.

#include <string>
#include <string_view>

namespace qr::xbase {

// The canonical form of `text`; "alias->" is dropped where it names `own_alias` (ignoring
// case). Empty for text that is not made of expression tokens.
std::string canonical_expression(std::string_view text, std::string_view own_alias = {});

}  // namespace qr::xbase
