#pragma once
// The antivirus hook: scans files for a job that asks for it, before a file is stored and
// after a file was restored. The hook keeps a small driver table, the libclamav driver and
// then the "None" driver, and uses the first that opens; "None" always opens and finds every
// file clean, so a missing scanner never stops a job.
//
// State is process-wide and used from the job thread only. The hook never touches the path
// roots: they are set once when the engine initialises.

#include <string>

#include "foundation/unistr.h"

namespace qr::engine {

// Prepares the hook for a job (after closing what a former job left). 0 when the scanner
// opened; -1 (av::av_missing_modules) when it did not, in which case the "None" driver
// stands in and every file counts as clean.
int av_init();
// 1 when the file (a Windows path) is infected, else 0. When the scanner routine itself
// fails the hook switches off until the next av_init.
int av_check_file(const unistr& path);
// Closes the driver when one is loaded.
void av_unload();

// The folder of signature databases (a host folder); empty: the system's ClamAV folder.
void av_set_database_folder(const std::string& host_folder);
// The loaded scanner's name ("None" for the stand-in, empty when nothing is loaded).
std::string av_scanner_name();
// The infection names the last scan found, separated by ", ".
std::string av_last_infection();

}  // namespace qr::engine
