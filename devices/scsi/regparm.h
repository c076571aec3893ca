#pragma once
// Tuning and test switches of the drive layer from the section "Regparm" of the parameter
// file "~x/param.ini" (see ini_file.h), and the environment switches that stand in for them.
//
// Every lookup sees the file as it is, so an edit takes effect at the next one; the file is
// read again only when it has changed (another file, size, or change times), and a file
// changed too recently for its times to tell one edit from the next is read at every lookup
// until it settles (parameter_cache.h).
// The file is read only when the process may trust it (drive_layer_files.h): in the service,
// only a file of root's that root alone writes, reached with no link, never a pipe; one that is
// there but not to be trusted is named once on the standard error and counts as absent.
// When a file "dbg.txt" of the process's own user exists beside the parameter file (for root:
// written by root alone, in a folder only root writes), each lookup appends "Loaded: <path>"
// or "Load failure: <path>" to it; a lookup never makes it, nor follows a link to it.
//
// Keys: "testeov" (test end-of-medium countdown; wins over the environment's TESTEOV),
// "scsitrace" (the SCSI trace file when SCSITRACE is absent), "read_length", "threading",
// "no network".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qr {

inline constexpr char regparm_section[] = "Regparm";

// The value of section/key as a 64-bit integer (decimal, with an optional sign); 0 when the
// file cannot be loaded, the key is absent or its text is not a number.
int64_t regparm_integer(const std::string& section, const std::string& key);
// The value as text; none when the file cannot be loaded or the key is absent.
std::optional<std::string> regparm_string(const std::string& section, const std::string& key);

inline int64_t regparm_int(const std::string& key) { return regparm_integer(regparm_section, key); }
// Copies the value cut to size - 1 characters and terminated; false when absent.
bool regparm_text(const std::string& key, char* buffer, size_t size);

// An environment switch (TESTEOV, SCSITRACE, MINIPORT, SCSIDIAG, QUORKEEPX, qtc_master,
// qtc_user) as it was when the drive layer first asked for any of them: later changes to
// the environment, made while other threads may be reading it, are not seen.
std::optional<std::string> environment_switch(const std::string& name);
// Takes the environment again (for tests, before any drive-layer thread runs).
void reload_environment_switches();

// The test end-of-medium countdown: "testeov" from the parameter file, else TESTEOV.
int64_t test_eov_countdown();

// The length of each probing read of the tape format detector, and the least block buffer of
// the archive reader: "read_length", 0 when absent (the readers then take their own).
int32_t regparm_read_length();
// Whether the archive reader reads through its worker thread: "threading" absent, or a
// decimal number other than 0. A text that is no number counts as 0.
bool regparm_threading();

}  // namespace qr
