#pragma once
// The registry component's lines in the plug-in's log, and what it needs to write them: a
// registry error with its system text, and the expansion of %NAME% environment references in
// a profile path.

#include <string>

namespace qr::sysstate {

void registry_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "context: 0xcode, system text"; nothing for a code without a text.
void log_system_error(const char* context, int code);
// %NAME% replaced by the environment's value; unknown names stay as written.
std::string expand_environment(const std::string& text);

}  // namespace qr::sysstate
