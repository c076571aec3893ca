#pragma once
// The checks a backup job passes before it is written (SaveJob), in the order the user meets
// them: something selected, a destination, a name, a name without the characters a file name
// cannot hold, a name of at most 60 characters, and, for a new name, no other job of that name.

#include <string>
#include <string_view>

#include "desktop/app/desktop_texts.h"

namespace qr::desktop {

// A name longer than the name field takes (a text of our own, not in the string table).
inline constexpr int job_name_too_long = -419;
inline constexpr char job_name_too_long_text[] =
    "The backup job name can hold at most 60 characters.";

inline constexpr char forbidden_name_characters[] = "\\/:*?\"<>|";

struct save_job_facts {
  bool has_inclusions = false;
  std::string destination;       // the shown destination
  std::string name;              // the name field
  std::string current_name;      // the name the job was last saved or opened under
  bool job_file_exists = false;  // a file lies at the job path the name gives
};

struct save_job_verdict {
  int refusal = 0;             // the message that refuses the job; 0 none
  bool ask_overwrite = false;  // ask message 360 before writing
  bool focus_name = false;     // the refusal sends the user back to the name field
};

save_job_verdict check_save_job(const save_job_facts& facts);

}  // namespace qr::desktop
