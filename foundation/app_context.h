#pragma once
// app_context: the program context. Built from a command line, it records where the process
// started, splits the command line into words, names the program and fills every path root
// (path_roots.h), and installs the interrupt handler. Destroying it returns to the start
// folder; the roots stay as they are.
//
// The program folder is the folder of the running program, or QR_HOME (special folders of
// the file layer); there are no short (8.3) names here, so the long form is used. The Windows
// and system folders are the file layer's settings, seen through the drive map.

#include <memory>

#include "foundation/tokenlist.h"
#include "foundation/unistr.h"

namespace qr {

class app_context {
 public:
  explicit app_context(const unistr& command_line);
  ~app_context();
  app_context(const app_context&) = delete;
  app_context& operator=(const app_context&) = delete;

  // Records the current drive and, when it can be read, the current folder as root "~./".
  void note_start_dir();
  // Changes to the start drive's root, then to the expanded "~./".
  void restore_start_dir();
  // Sets the program name and every root (see path_roots.h).
  void set_roots();

  int start_drive() const { return start_drive_; }  // 1 for A:, 3 for C:, 0 when unknown
  tokenlist& words() { return *words_; }
  const unistr& program_name() const { return program_name_; }

 private:
  int start_drive_ = 0;
  std::unique_ptr<tokenlist> words_;
  unistr program_name_;
};

}  // namespace qr
