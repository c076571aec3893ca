/*
 * Formats the plug-in's messages, puts the word for the transport's request in front and passes
 * the line to the engine; status texts go directly into the job's record.
 */
#include "plugins/sysstate/plugin_messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/plugin_imports.h"
#include "plugins/sysstate/sysstate_texts.h"

namespace qr::sysstate {
namespace {

const char* request_word(int32_t op) {
  switch (op) {
    case request_backup:
      return "Backup: ";
    case request_import:
      return "Import: ";
    case request_restore:
      return "Restore: ";
    case request_verify:
      return "Verify: ";
    default:
      return "";
  }
}

void send_line(int level, bundle::BUNDLE_TRANSPORT_S& t, const char* format, va_list args) {
  engine::job_state* state = QrJobState();
  // Without a job state, before initialisation or with an empty message slot the line is dropped
  // unformatted.
  if (state == nullptr || engine::atomic_flag_of(state->gInitialized).load() == 0 || t.message == 0)
    return;
  // Whole, however long: a message names all of the path it is about.
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::string line = request_word(t.op);
  const size_t word = line.size();
  line.resize(word + size_t(length > 0 ? length : 0));
  // The size includes the terminator: "Backup: " and a text of 5 characters make a line of 13,
  // leaving 13 - 8 + 1 = 6 bytes.
  std::vsnprintf(line.data() + word, line.size() - word + 1, format, again);
  va_end(again);
  QrTransportMessageLine(level, &t, line.c_str());
}

}  // namespace

void plugin_message(int level, bundle::BUNDLE_TRANSPORT_S& t, const char* format, ...) {
  va_list args;
  va_start(args, format);
  send_line(level, t, format, args);
  va_end(args);
}

void transport_message(bundle::BUNDLE_TRANSPORT_S& t, const char* format, ...) {
  va_list args;
  va_start(args, format);
  send_line(level_progress, t, format, args);
  va_end(args);
}

void set_status(const char* text) {
  if (engine::job_state* state = QrJobState()) bundle::set_field(state->jobstat.status, text);
}

}  // namespace qr::sysstate
