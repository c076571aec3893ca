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
};

// The whole script file: XML declaration and dataset element, CRLF line ends.
std::string backup_script(const job_choice& c);
std::string verify_script(const job_choice& c);
std::string restore_script(const job_choice& c);

// A text made safe as element text or a double-quoted attribute value.
std::string xml_escaped(const std::string& text);

}  // namespace qr::tools
