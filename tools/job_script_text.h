#pragma once
// The job scripts the desktop program writes for a backup, a verify and a restore of one
// folder into one set file, in the drive terms of the driver's drive map: the source's parent
// is D:, the set's folder E:, the restore folder F:.

#include <string>

namespace qr::tools {

struct job_choice {
  std::string source_name;  // the source folder's own name, under D:
  std::string set_name;     // the set file's name, under E:
  bool compress = true;
  std::string password;  // empty: no encipherment
  // What the restore selects: the files the set holds under the source's name (links
  // included) and their bytes. A restore stops reading the set once it has restored that
  // many, and its log states both; 0 files: no count, the whole set is read.
  long long files = 0;
  long long bytes = 0;
  // The catalogue key the set is known by, written into a verify's and a restore's index path
  // so that the job names from the catalogue what it could not read; empty: not known.
  std::string set_key;
};

// The whole script file: XML declaration and dataset element, CRLF line ends.
std::string backup_script(const job_choice& c);
std::string verify_script(const job_choice& c);
std::string restore_script(const job_choice& c);
// An import of the set into the catalogue, as a job file run from the command line: unlike
// the engine's own import, which takes only the set's path, it carries the set's key.
std::string import_script(const job_choice& c);
inline constexpr char import_activity[] = "command_import";

// The script reader decodes XML references, so every text goes into a script escaped: "&",
// "<", ">" and the double quote as references, and blanks at either end as character
// references too, since the reader trims element text (a folder named "trail " is another
// folder than "trail").
std::string script_text(const std::string& text);
// A name is written in its Windows form, where the characters that would end an element or a
// value (< > ") are mapped away, and then escaped.
std::string script_name(const std::string& linux_name);

// A password travels as an attribute value: false when it holds a character that would end
// the value or the element (" or <), which this driver does not carry.
bool fits_script_value(const std::string& text);

}  // namespace qr::tools
