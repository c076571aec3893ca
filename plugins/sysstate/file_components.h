#pragma once
// The parts of the system state that are ordinary files: the SysVol folder, the protected
// system files, the boot files with the performance-monitor console file, and the other
// users' profile hives. Each file is handed to the engine as "sysfile://" and its absolute
// Windows path, for the outside file bundle to store and later put back in place.

#include <cstdint>
#include <string>

#include "engine/bundle/transport_record.h"

namespace qr::sysstate {

// What the handed-over files add up to. The byte total is kept whole; where it is stored in a
// narrower column the caller says so.
struct state_totals {
  uint64_t files = 0;
  uint64_t bytes = 0;
  // Adds the file when its attributes can be read; false when it cannot.
  bool add(const std::string& host_path);
};

// Hands "sysfile://" + path to the engine. An item text longer than the transport's item path
// is not cut (a cut path could name another file): it is reported and skipped (false).
bool hand_over(bundle::BUNDLE_TRANSPORT_S& t, const std::u16string& windows_path);

// The configured SysVol folder (a Windows path) from the Netlogon parameters.
bool get_sysvol_path(std::u16string& windows_path);
bool get_sysvol_path(std::string& utf8_path);

// SysVol: 0 when no folder is configured, else 1. Every entry is handed over, a folder's own
// entries before its subfolders; links and junctions are handed over as entries and never
// entered. Nothing is added to the totals.
int backup_sysvol(bundle::BUNDLE_TRANSPORT_S& t);

// Protected files: false when the provider is missing (`loaded`) or the enumeration ends with
// another error than "no more files". Each existing file is counted, handed over and followed
// by "</object>".
bool load_protected_files_provider();
// Whether the protected files are wanted: QRWPF begins with "ON" in any case.
bool protected_files_wanted();
int backup_protected_files(state_totals& totals, bundle::BUNDLE_TRANSPORT_S& t);

// Boot files on the system drive and the performance-monitor console file: closes the Boot
// Files record and writes and closes the Performance Monitor Configuration record. 1.
int backup_boot_files(state_totals& totals, bundle::BUNDLE_TRANSPORT_S& t);

// The profile hives of every user but the one the job runs for. 1.
int backup_profiles(state_totals& totals, bundle::BUNDLE_TRANSPORT_S& t);

}  // namespace qr::sysstate
