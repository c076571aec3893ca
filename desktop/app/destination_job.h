#pragma once
// A backup of one path to a destination, asked for on the command line with "backup_dest" or
// "backup_defa": where the set goes (the destination's type name, its device and the set
// file's URL) and the job script the engine runs.
//
// Every value in the script (the path to back up, the set URL, the commands run around the
// job, the mail fields, the patterns) comes from the user or from a file name, so each is
// escaped: a quote or an "&" in a name stays part of that name and never opens an attribute
// of its own. The engine's reader decodes the references.
//
// The mail password is written only into the run copy, which is created 0600 and which the
// engine removes when the job ends; the saved job file that stays behind leaves it out (the
// engine then mails with the password it keeps from the last job that gave one).

#include <string>
#include <string_view>

#include "desktop/app/device_settings.h"
#include "desktop/app/options_record.h"
#include "desktop/app/script_values.h"

struct _QR_DEVICES;

namespace qr::desktop {

// The type name and URL scheme of a destination of device type `type_code`: "Removable"
// "disk://", "Tape" "tape://", "Changer" "changer://", "CD", "DVD", "CD/DVD" "disc://", any
// other "Disk" "disk://".
struct destination_kind {
  const char* type_name;
  const char* scheme;
};
destination_kind destination_kind_of(int type_code);

// The first device of the engine's list whose name begins with the path's first two
// characters (its drive, case ignored); -1 when none does.
int device_for_path(const _QR_DEVICES& devices, std::string_view path);

struct destination_job {
  std::string name;         // the job's name: the program title + " Shell"
  std::string activity;     // "backupverify" with verification on, else "backup"
  std::string type_name;    // of the destination (destination_kind_of)
  std::string set_url;      // scheme + destination + "\" + name + ".qk7"
  std::string source_path;  // the path to back up, a Windows path
  DeviceSettings device{};  // the destination device's settings
};

// The job backing up `source_path` to `destination` (a Windows path on a device of type
// `type_code`), with the activity the options ask for.
destination_job make_destination_job(const OptionsRecord& options, int type_code,
                                     std::string_view destination, std::string source_path);

enum class mail_password { kept, left_out };

// The job script, one element per line. `values` are the options' script values for the
// backup side (PrepareScriptValues).
std::string destination_job_script(const destination_job& job, const OptionsRecord& options,
                                   const ScriptValues& values, mail_password password);

}  // namespace qr::desktop
