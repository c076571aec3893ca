#pragma once
// The job option file: the ".ini" beside a saved job, sections in square brackets and
// "key=value" lines ended CR LF, UTF-8. Its device settings go beside it in the option
// file's name followed by ".dev".
//
// The reader takes a line's key up to its first "=", so a value holding "=" (a command line)
// comes back whole; it accepts LF or CR LF ends and lines of any length.

#include <string>
#include <string_view>

#include "desktop/app/device_settings.h"
#include "desktop/app/options_record.h"
#include "desktop/app/private_file.h"

namespace qr::desktop {

// The option file of a job file: the job path with its last step's extension replaced by
// "ini", or ".ini" added when the last step has none.
std::string options_file_path(std::string_view job_path);

// The text of the option file: the record's values, the [Email] section's from `mail`
// (the job's own mail settings, whichever record is written).
std::string job_options_ini_text(const OptionsRecord& options, const OptionsRecord& mail);

// Writes the option file at `ini_path` and `devices` at `ini_path` + ".dev" (private_file.h).
// The first failure is returned, with nothing further written.
write_result WriteJobOptionsIni(const OptionsRecord& options, const OptionsRecord& mail,
                                std::string_view ini_path, const DeviceSettingsTable& devices);

// Reads the option text into the record: the key list and the excluded extensions start
// empty, other fields change only where a line gives a value.
void read_job_options_text(std::string_view text, OptionsRecord& options);

// Reads the option file of the job at `job_path` into the record and its ".dev" into
// `devices`. False, with both unchanged, when the option file cannot be read; a missing
// ".dev" leaves `devices` unchanged.
bool ReadJobOptionsIni(OptionsRecord& options, std::string_view job_path,
                       DeviceSettingsTable& devices);

}  // namespace qr::desktop
