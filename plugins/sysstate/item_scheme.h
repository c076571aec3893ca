#pragma once
// Deciding whether an item belongs to a bundle: the scheme of a tag or an item path is the
// text after an optional dollar-delimited name up to and including "://". An item path that
// opens a name with '$' without closing it, or has no "://", has no scheme.

#include <string>
#include <string_view>

namespace qr::plugins {

// The scheme of an item path ("" when it has none).
std::string item_scheme(std::string_view path);
// The scheme of a bundle's tag; a tag that does not begin with '$' is taken whole.
std::string tag_scheme(std::string_view tag);
// Whether the item path carries the tag's scheme (compared byte for byte).
bool is_own_item(std::string_view tag, std::string_view path);
// The item path without its dollar-delimited name and its scheme.
std::string_view item_location(std::string_view path);

}  // namespace qr::plugins
