#pragma once
// The look a job script gets before its job is admitted: the service takes any member's run
// copy, so one that could not be a job script (too large, too many nodes, a word longer than
// the XML reader takes, not XML, cut short) is refused at once, with the true reason, rather
// than read into memory by the job or run as far as it goes.
// The limits are foundation/job_script_limits.h's and the XML reader's (xml_reader.h).

#include <string>

#include "foundation/job_script_limits.h"

namespace qr::engine {

enum class script_verdict {
  ok,
  too_large,
  too_many_nodes,
  word_too_long,    // a name, word or run of blanks beyond the reader's token limit
  markup_too_deep,  // more markup open at once than the reader takes
  not_xml,
  cut_short,  // an element is still open at the end: the file is not a whole script
  unreadable,
};

// Reads the script from `fd` (an open file, read from its start) and judges it.
script_verdict check_job_script(int fd);
// What a refusal tells the user about the script at `path`: "" for ok.
std::string script_verdict_text(script_verdict verdict, const std::string& path);

}  // namespace qr::engine
