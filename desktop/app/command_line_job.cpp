/*
 * Turns a command line into a job in two steps: parse_command_line sorts the words without
 * touching the disk, then validate_job checks paths and file endings and gives the verdict. The
 * two activity functions supply the engine's activity name, one from the parsed job and one from
 * the text of a saved job file.
 */
#include "desktop/app/command_line_job.h"

#include <filesystem>
#include <system_error>

#include "desktop/app/desktop_texts.h"
#include "desktop/app/private_file.h"
#include "platform/xbase/ascii.h"

namespace qr::desktop {
namespace {

struct mode_word {
  const char* word;
  job_mode mode;
};
// Words are compared whole, so their order does not matter: "backup" cannot catch "backup_dest".
constexpr mode_word mode_words[] = {
    {"backup", job_mode::backup},           {"backupverify", job_mode::backup_verify},
    {"restore", job_mode::restore},         {"backup_dest", job_mode::backup_dest},
    {"backup_defa", job_mode::backup_defa},
};

bool ends_with_no_case(std::string_view text, std::string_view tail) {
  // Without this the subtraction below would wrap around for a text shorter than the tail.
  if (text.size() < tail.size()) return false;
  return xbase::ascii_iequal(text.substr(text.size() - tail.size()), tail);
}

bool file_exists(const std::string& path) {
  const std::string host = host_path_of(path);
  std::error_code ec;
  return !host.empty() && std::filesystem::is_regular_file(host, ec);
}

bool path_exists(const std::string& path) {
  const std::string host = host_path_of(path);
  std::error_code ec;
  return !host.empty() && std::filesystem::exists(host, ec);
}

bool destination_word(job_mode mode) {
  return mode == job_mode::backup_dest || mode == job_mode::backup_defa;
}

}  // namespace

command_line_job parse_command_line(const std::vector<std::string>& args) {
  command_line_job job;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view text = args[i];
    // A word may come as a switch ("-backup", "/log"); paths are never cut.
    std::string_view bare = text;
    // Only one character is cut, and only from the copy: "/log" is met as "log", while
    // "/home/a.qkp" is kept whole.
    if (!bare.empty() && (bare[0] == '-' || bare[0] == '/')) bare.remove_prefix(1);
    bool word = false;
    for (const mode_word& w : mode_words) {
      if (text == w.word || bare == w.word) {
        job.mode = w.mode;
        job.operation = w.word;
        word = true;
        break;
      }
    }
    if (word) continue;
    if (text == "log" || bare == "log") {
      job.trace = true;
      continue;
    }
    // An import mode is decided anew by each later path: "a.qk7 b.qkp" ends as a backup of b.qkp.
    if (job.mode == job_mode::none || job.mode == job_mode::import_set) {
      // Without a word, a set file is imported and anything else runs as a backup job.
      const bool set_file = ends_with_no_case(text, ".qk7");
      job.mode = set_file ? job_mode::import_set : job_mode::backup;
      job.operation = set_file ? "import" : "backup";
    }
    // "backup_dest /a /b" fills job_path with /a, then destination_path with /b; a further text
    // would replace /b.
    if (destination_word(job.mode)) {
      (job.job_path.empty() ? job.job_path : job.destination_path) = args[i];
    } else if (i + 1 == args.size()) {
      job.job_path = args[i];
    }
  }
  return job;
}

job_verdict validate_job(const command_line_job& job) {
  if (job.mode == job_mode::none) return {job_verdict::no_job, 0};
  if (job.job_path.empty()) return {job_verdict::refused, text_id::missing_input_path};
  // The mode itself came from the .qk7 ending, so the ending is not checked again.
  if (job.mode == job_mode::import_set) return {job_verdict::run, 0};
  if (destination_word(job.mode)) {
    if (!path_exists(job.job_path)) return {job_verdict::refused, text_id::input_not_found};
    // Only backup_dest asks; backup_defa runs with an empty destination.
    if (job.mode == job_mode::backup_dest && job.destination_path.empty())
      return {job_verdict::ask, text_id::default_destination_question};
    return {job_verdict::run, 0};
  }
  const bool restore = job.mode == job_mode::restore;
  // Backup and backupverify both need .qkp; the case of the letters does not matter.
  if (!ends_with_no_case(job.job_path, restore ? ".qrs" : ".qkp"))
    return {job_verdict::refused, restore ? text_id::restore_needs_qrs : text_id::backup_needs_qkp};
  if (!file_exists(job.job_path)) return {job_verdict::refused, text_id::input_not_found};
  return {job_verdict::run, 0};
}

std::string command_activity(const command_line_job& job) { return "command_" + job.operation; }

std::string job_file_activity(std::string_view file_text, bool& known) {
  // Stays true when no script line is found, which tells that empty answer from the one for an
  // activity not accepted.
  known = true;
  static constexpr std::string_view script_tag = "<bkpscript name=\"";
  static constexpr std::string_view operation = "operation=\"";
  static constexpr std::string_view activities[] = {"backup", "backupverify", "restore"};
  size_t start = 0;
  while (start < file_text.size()) {
    size_t end = file_text.find('\n', start);
    if (end == std::string_view::npos) end = file_text.size();
    const std::string_view line = file_text.substr(start, end - start);
    // For a last line without an end this passes the text's size and ends the loop.
    start = end + 1;
    if (line.find(script_tag) == std::string_view::npos) continue;
    const size_t at = line.find(operation);
    std::string_view value;
    if (at != std::string_view::npos) {
      value = line.substr(at + operation.size());
      value = value.substr(0, value.find('"'));
    }
    for (std::string_view a : activities)
      if (value == a) return std::string(value);
    // The first script line decides, even if a later one names an accepted activity.
    known = false;
    return {};
  }
  return {};
}

}  // namespace qr::desktop
