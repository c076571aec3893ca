#pragma once
// Writing a file that cannot be replaced now (a program holds it, or it refuses writing):
// the data goes to a substitute file beside it, and the substitute is recorded to replace the
// target the next time the service starts (the file layer's pending renames,
// platform/fs/pending_renames.h).

#include "foundation/file_handle.h"
#include "foundation/unistr.h"

namespace qr {

// The characters tried, in order, in place of the target's last character that is not a dot.
inline constexpr char16_t substitute_characters[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!$";

// The substitute name of an expanded path: its last character that is not '.' replaced by the
// first of substitute_characters that gives a name file_exists reports missing, or by '$' when
// all of them exist. Empty when the path holds nothing but dots, or when that character is a
// separator (the path names a folder).
unistr substitute_name(const unistr& target);

// Opens the substitute of `target` on `handle` with the mode letters and records that it is
// to replace the target at the next start. result_ok with `target` set to the substitute's
// path; result_failed (the handle closed, `target` unchanged) when there is no substitute
// name, it cannot be opened, or the replacement cannot be recorded.
int replace_locked_file(file_handle& handle, unistr& target, const char* mode);

}  // namespace qr
