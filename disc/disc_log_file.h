#pragma once
// The disc library's trace file. Nothing in the system opens it, so every write goes nowhere
// until someone calls Open with a path; then lines of any thread are written whole, each
// flushed at once so a crash keeps what came before it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace qr::disc {

// The line that closes every block of the trace: 55 '-'.
extern const char kDashLine[];

class DiscLogFile {
 public:
  DiscLogFile() = default;
  ~DiscLogFile();
  DiscLogFile(const DiscLogFile&) = delete;
  DiscLogFile& operator=(const DiscLogFile&) = delete;

  // Closes a file already open, then creates or empties `path`; false when it cannot.
  bool Open(const std::string& path);
  void Close();

  void WriteLine(const char* text);                                  // "%s\n"
  void WriteHex(const char* text, const uint8_t* bytes, size_t count);  // 9 values a line
  void WriteUnsigned(const char* text, uint32_t value);
  void WriteReal(const char* text, double value);
  void WriteInt(const char* text, int32_t value);

 private:
  void CloseLocked();
  // One whole line under the lock; nothing while no file is open.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::mutex lock_;
  FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace qr::disc
