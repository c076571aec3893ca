/*
 * Writes the trace as text lines under one lock. Print serves the single-value writers, while
 * WriteHex takes the lock itself so that its rows stay together. Both do nothing until Open has
 * succeeded.
 */
#include "disc/disc_log_file.h"

#include <cstdarg>

namespace qr::disc {

const char kDashLine[] = "-------------------------------------------------------";

DiscLogFile::~DiscLogFile() { Close(); }

// The caller holds lock_. Clearing file_ makes a second close harmless, such as the destructor's
// after Close.
void DiscLogFile::CloseLocked() {
  if (!file_) return;
  std::fflush(file_);
  std::fclose(file_);
  file_ = nullptr;
}

bool DiscLogFile::Open(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  CloseLocked();
  path_ = path;
  file_ = std::fopen(path.c_str(), "w+");
  return file_ != nullptr;
}

void DiscLogFile::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  CloseLocked();
}

void DiscLogFile::Print(const char* format, ...) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!file_) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file_, format, args);
  va_end(args);
  std::fflush(file_);
}

void DiscLogFile::WriteLine(const char* text) { Print("%s\n", text); }
void DiscLogFile::WriteUnsigned(const char* text, uint32_t value) { Print("%s  %u\n", text, value); }
void DiscLogFile::WriteReal(const char* text, double value) { Print("%s  %f\n", text, value); }
void DiscLogFile::WriteInt(const char* text, int32_t value) { Print("%s  %i\n", text, value); }

void DiscLogFile::WriteHex(const char* text, const uint8_t* bytes, size_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!file_) return;
  // Written with fprintf because Print would lock the non-recursive mutex a second time.
  std::fprintf(file_, "%s\n", text);
  for (size_t i = 0; i < count; ++i) {
    std::fprintf(file_, " 0x%x", bytes[i]);
    // Breaks after indexes 8, 17 and so on: ten bytes give a row of nine and a row of one.
    if (i % 9 == 8) std::fputc('\n', file_);
  }
  std::fputc('\n', file_);
  std::fflush(file_);
}

}  // namespace qr::disc
