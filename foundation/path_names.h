#pragma once
// Path names: expanding root macros ("~x/logs/info.log"), converting any separator style to
// the local Windows form, and taking paths apart and putting them together.
//
// Ring results: the functions marked so return a reference into a ring of 128 strings, valid
// until 128 further ring results of the same thread. Each thread has its own ring, so a
// result can never be overwritten by another thread's call; copy a result that has to live
// longer or cross threads. A path too long for the work buffers (pathname.h) gives an empty
// result.

#include <cstddef>

#include "foundation/pathname.h"
#include "foundation/unistr.h"
#include "foundation/wstring_array.h"

namespace qr {

inline constexpr int path_ring_size = 128;

// The next slot of the calling thread's ring, emptied.
unistr& next_ring_slot();

// Ring result: the local form of the path with a leading root macro replaced by its folder.
unistr& expand_path(const unistr& path);
// The ANSI (UTF-8) and UTF-16 forms of expand_path's ring result; valid as long as it is.
const char* expand_path_ansi(const char* path);
const char16_t* expand_path_wide(const char16_t* path);
// Ring result: the local form with one trailing separator.
unistr& dir_name(const unistr& path);
// Ring result: the parent folder without a trailing separator ("." when there is none).
unistr& parents_name(const unistr& path);
// Ring result: the local form's leaf.
unistr& leaf_name(const unistr& path);

// The extension of the last step, with its dot; empty when it has none.
unistr path_extension(const unistr& path);
// Removes the last step's extension: with null, from its last dot; else from the dot
// (last to first) followed by exactly `extension` (a leading dot optional), ignoring case.
void strip_extension(unistr& path, const char16_t* extension);
// Appends "." and the extension unless the last step's last dot is followed by exactly it
// (ignoring case).
void ensure_extension(unistr& path, const char16_t* extension);

inline char16_t path_separator() { return u'\\'; }
inline bool is_unc_path(const char16_t* text) {
  return text && text[0] == u'\\' && text[1] == u'\\';
}

// The path with "\.\" steps collapsed and each "\..\" step removing the step before it. A
// drive ("C:"), a share ("\\server\share") or a leading separator is never removed, so the
// result never leaves the path's root; a leading ".." or a trailing "\.." stays as it is.
void dots(unistr& target, const unistr& path);

// Joins up to three parts (null parts are empty) with single separators and returns
// expand_path_wide of the result.
const char16_t* rebond(const char16_t* root, const char16_t* folder, const char16_t* name);
// Splits a path into its root ("\\server\share\", "C:\" or "/"), its folder (parents_name of
// the rest) and its leaf (leaf_name of the rest). Returns 0.
int unbond(const unistr& path, unistr& root, unistr& folder, unistr& leaf);
// Stores the non-empty steps of the path into slots 0, 1, ... of `names`, at most n - 1 of
// them and never beyond its count; returns how many were stored.
int split_path_names(const unistr& path, wstring_array& names, int n);

}  // namespace qr
