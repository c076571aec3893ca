#include "desktop/backup/job_save_checks.h"

#include <strings.h>

#include "desktop/backup/saved_job.h"

namespace qr::desktop {
namespace {

// Characters, not bytes: the name field counts what the user typed.
size_t character_count(std::string_view text) {
  size_t count = 0;
  for (const char ch : text)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

save_job_verdict check_save_job(const save_job_facts& facts) {
  save_job_verdict verdict;
  if (!facts.has_inclusions) {
    verdict.refusal = text_id::select_items;
  } else if (facts.destination.empty()) {
    verdict.refusal = text_id::select_destination;
  } else if (facts.name.empty()) {
    verdict = {text_id::enter_job_name, false, true};
  } else if (facts.name.find_first_of(forbidden_name_characters) != std::string::npos) {
    verdict = {text_id::bad_job_name, false, true};
  } else if (character_count(facts.name) > job_name_limit) {
    verdict = {job_name_too_long, false, true};
  } else {
    // The job that was saved or opened under this name may be written over without asking.
    verdict.ask_overwrite =
        facts.job_file_exists && strcasecmp(facts.name.c_str(), facts.current_name.c_str()) != 0;
  }
  return verdict;
}

}  // namespace qr::desktop
