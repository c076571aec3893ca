#pragma once
// The root macros that may begin a path: "~x/" program folder, "~w/" Windows folder, "~s/"
// system folder, "~/" home folder, "~t/" temporary folder, "~./" start folder. Each root is
// kept in the local form with one trailing separator, or empty until set; a path under an
// empty root stays relative to the current directory.
//
// The table is process-wide and guarded by a lock, so a root read on
// one thread while another sets it is a whole old or new value.

#include <cstddef>
#include <string_view>

#include "foundation/unistr.h"

namespace qr {

enum class root_slot { system, windows, home, temp, program, start, none };

// The slot a path's leading macro selects and the macro's length: "~s/", "~w/", "~t/",
// "~x/", "~./" (3); "~" alone or followed by a separator (home, 2; 1 for "~" alone); anything
// else, "~q/" included, the empty no-root slot with length 0.
root_slot find_root(std::u16string_view path, size_t& prefix_length);

// Stores `value`, cleaned of "." and ".." steps, in the local form with one trailing
// separator, for the root the macro names; an empty value unsets the root.
void set_root(const unistr& macro, const unistr& value);
// A copy of a root's value.
unistr root_value(root_slot slot);

// The login name from USER, else USERNAME, else empty; read once per process.
const unistr& user_name();

// "~/" from ROREROZI, else the program folder followed by the login name; "~t/" from TMP,
// else TEMP, else "c:\tmp". Values that are host paths ("/tmp") are given their Windows form
// through the drive map.
void set_home_and_temp_roots();

// Installs a handler for the interrupt signal (SIGINT) that only sets the interrupted flag
// and stays installed, so no interrupt ends the process.
void arm_interrupt_handler();
bool interrupted();
void clear_interrupted();

// A host path ("/...") in its Windows form through the drive map; any other text unchanged.
unistr windows_form(const unistr& path);

}  // namespace qr
