#pragma once
// The optional text trace of every SCSI command a device object sends. The file is named by
// the environment variable SCSITRACE, else by the parameter "scsitrace" of the parameter file
// (regparm.h); without a name nothing is traced. A name starting with "a" or
// "A" leaves INQUIRY commands out. A relative name lies in the current folder, or in the
// program folder for a process of root's (drive_layer_files.h). Each line is appended by
// opening the file, writing and closing it, so several objects and processes can share one
// trace; a line that cannot be written is lost silently. The file is only ever the writer's own,
// reached with no link and of one name; root's lies in a folder only root writes.

#include <cstdint>
#include <string>

namespace qr {

class scsi_trace {
 public:
  scsi_trace();

  bool on() const { return !file_.empty(); }
  bool skips_inquiry() const { return skip_inquiry_; }
  // The trace's host path.
  const std::string& file() const { return file_; }
  // Appends the text as it is (callers end their lines).
  void write(const std::string& text) const;
  // printf-style.
  void printf(const char* format, ...) const __attribute__((format(printf, 2, 3)));

 private:
  std::string file_;
  bool skip_inquiry_ = false;
};

}  // namespace qr
