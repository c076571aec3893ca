#pragma once
// The file name of a named kernel object in the folder its owner keeps its objects in
// (object_folder.h).
//
// "Global\X", "Local\X" and "X" are one machine-wide namespace. The environment variable
// QR_OBJECT_NAMESPACE, read at every call, puts all names of a process (and of the children
// that inherit it) into a namespace of their own, so parallel test runs never meet. Names are
// case-sensitive, as kernel object names are. Characters that cannot stand in a file name
// are written as %XX; a name too long for a file name is replaced by a hash of itself.

#include <string>
#include <string_view>

namespace qr::sync {

// The longest object name accepted, in bytes.
inline constexpr size_t max_object_name = 260;

// The file name ("qr-<namespace>-<name>") of an object name; empty when the name is too long.
// The name must not be empty (empty names stand for unnamed objects).
std::string object_file_name(std::string_view object_name);

// The object name without a "Global\" or "Local\" prefix.
std::string_view strip_session_prefix(std::string_view object_name);

}  // namespace qr::sync
