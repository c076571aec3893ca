/*
 * Turns the configured print setting into an argument vector, appends the log's path and runs it.
 * The path is added after the splitting, so spaces in it stay inside one argument.
 */
#include "engine/log_printer.h"

#include "engine/engine_settings.h"
#include "foundation/registry_values.h"
#include "platform/security/run_program.h"

namespace qr::engine {

std::vector<std::string> print_command() {
  std::string text = registry_read_value(unistr(settings_key_path), print_command_value).str();
  if (text.find_first_not_of(' ') == std::string::npos) text = default_print_command;
  std::vector<std::string> words;
  size_t at = 0;
  // Runs of spaces make no empty words, and quotes have no special meaning here.
  while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
    const size_t end = text.find(' ', at);
    words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  return words;
}

int print_job_log(const std::string& log_path, const sec::identity* as_user) {
  std::vector<std::string> argv = print_command();
  argv.push_back(log_path);
  return sec::run_program(argv, as_user);
}

}  // namespace qr::engine
