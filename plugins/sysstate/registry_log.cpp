/*
 * Writes printf-style lines of any length to the job log, adds system texts to registry error
 * codes and expands environment references in paths. The error lines are built on registry_log;
 * the expansion works on its own and logs nothing.
 */
#include "plugins/sysstate/registry_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/job_log.h"
#include "platform/registry/reg_codes.h"

namespace qr::sysstate {
namespace {

struct error_text {
  int code;
  const char* text;
};

// The system texts of the codes the registry layer answers.
constexpr error_text error_texts[] = {
    {reg::file_not_found, "The system cannot find the file specified.\r\n"},
    {reg::access_denied, "Access is denied.\r\n"},
    {reg::invalid_handle, "The handle is invalid.\r\n"},
    {reg::not_enough_memory, "Not enough storage is available to process this command.\r\n"},
    {reg::invalid_parameter, "The parameter is incorrect.\r\n"},
    {reg::disk_full, "There is not enough space on the disk.\r\n"},
    {reg::already_exists, "Cannot create a file when that file already exists.\r\n"},
    {reg::no_more_items, "No more data is available.\r\n"},
    {reg::bad_database, "The configuration registry database is corrupt.\r\n"},
    {reg::io_failed, "An I/O operation initiated by the registry failed unrecoverably.\r\n"},
    {reg::key_deleted, "Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
};

}  // namespace

void registry_log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // One byte more than the measured length for the terminator; a formatting error gives a negative
  // length and a buffer of one byte.
  std::vector<char> text(size_t(length > 0 ? length : 0) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  log_line(unistr(text.data()));
}

void log_system_error(const char* context, int code) {
  for (const error_text& e : error_texts) {
    if (e.code != code) continue;
    // The system texts bring their own line end, so the format adds none.
    registry_log("%s: 0x%x, %s", context, unsigned(code), e.text);
    return;
  }
}

std::string expand_environment(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('%', at);
    // An absent opening sign makes close npos as well, so one test covers both a text without
    // references and an unclosed one.
    const size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) {
      out += text.substr(at);
      break;
    }
    const std::string name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    out += text.substr(at, open - at);
    if (value != nullptr) {
      out += value;
      at = close + 1;
    } else {
      // Only the opening sign is copied, because the closing one may open the next reference: in
      // "50%x%HOME%" with x unset, the scan resumes at "x" and still expands %HOME%.
      out += '%';
      at = open + 1;
    }
  }
  return out;
}

}  // namespace qr::sysstate
