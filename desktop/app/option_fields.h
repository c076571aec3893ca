#pragma once
// The fields of the options record as its two stores name them: the registry value in its
// group (options_registry.h) and the key of the job's option file (job_options_ini.h). Both
// stores walk this one table, so a field's name and default are written once.

#include <span>
#include <string>
#include <string_view>

#include "desktop/app/options_record.h"

namespace qr::desktop {

// The fields each store keeps in a form of its own, outside the table below: the excluded
// extensions with their count, and the mail password (a secret value in the registry,
// digit-coded in option files).
inline constexpr char excluded_extensions_name[] = "Excl_Exts";
inline constexpr char extension_count_name[] = "Filt_Num";
inline constexpr char mail_password_name[] = "Email_Passwd";

// How an option file treats a field.
enum class ini_use { none, read_write, read_only, write_only };

struct option_field {
  const char* name;   // the registry value and the option file key
  const char* group;  // the registry group below "Settings\"; null: no registry value
  ini_use ini;
  int OptionsRecord::*number;        // one of number and text is set
  std::string OptionsRecord::*text;
  bool drive_default;                // a folder text whose default is the Windows drive
};

// Every field with a plain value, in the record's order. The excluded extensions
// (Filt_Num, Excl_Exts) have their own forms in each store and are not in the table.
std::span<const option_field> option_fields();
// The field of that name (exact case); null when there is none.
const option_field* find_option_field(std::string_view name);

}  // namespace qr::desktop
