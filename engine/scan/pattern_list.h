#pragma once
// File-name patterns of the job's filters: '*' matches any run of characters (none
// included), '?' exactly one; letters compare without regard to case (ASCII); a pattern
// matches the whole name. A pattern list holds patterns separated by ";". Names and
// patterns of any length are matched whole.

#include <string_view>

namespace qr::engine {

// 1 when the name matches the pattern, else 0.
int wildcard_match(std::string_view pattern, std::string_view name);
// 1 when the name matches any pattern of the list; an empty list matches nothing.
int pattern_list_match(std::string_view name, std::string_view list);

}  // namespace qr::engine
