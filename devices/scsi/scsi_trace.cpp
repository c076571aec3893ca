/*
 * Fixes the trace's name and host path at construction, then appends text to that file; with no
 * name, both writers return at once.
 */
#include "devices/scsi/scsi_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "devices/scsi/drive_layer_files.h"
#include "devices/scsi/regparm.h"

namespace qr {

scsi_trace::scsi_trace() {
  if (const auto name = environment_switch("SCSITRACE")) {
    file_ = *name;
  } else if (const auto parameter = regparm_string(regparm_section, "scsitrace")) {
    file_ = *parameter;
  }
  // Tested on the name as configured, before mapping to a host path can change how it begins.
  skip_inquiry_ = !file_.empty() && (file_[0] == 'a' || file_[0] == 'A');
  file_ = trace_host_path(file_);
}

void scsi_trace::write(const std::string& text) const {
  if (file_.empty()) return;
  append_to_trace(file_, text, true);
}

void scsi_trace::printf(const char* format, ...) const {
  if (file_.empty()) return;
  va_list args;
  va_start(args, format);
  // Measuring uses up an argument list, so that pass gets a copy and args stays fresh for the
  // second.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  write(text);
}

}  // namespace qr
