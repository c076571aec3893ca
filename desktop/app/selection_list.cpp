/*
 * Saves and loads the selection lines beside a job file; both ways build the file name alike, so
 * the job's path alone finds its list again.
 */
#include "desktop/app/selection_list.h"

#include "desktop/app/crlf_lines.h"

namespace qr::desktop {

write_result SaveSelectionList(std::string_view job_path, const std::vector<std::string>& lines) {
  return write_private_file(std::string(job_path) + selection_list_suffix, join_text_lines(lines));
}

int LoadSelectionList(std::string_view job_path, std::vector<std::string>& lines) {
  std::string text;
  if (!read_whole_file(std::string(job_path) + selection_list_suffix, text)) return -1;
  lines = split_text_lines(text);
  return 0;
}

}  // namespace qr::desktop
