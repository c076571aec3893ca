#include "foundation/io_error.h"

#include <mutex>

namespace qr {
namespace {
std::mutex text_lock;
std::string& last_text() {
  static auto* text = new std::string;
  return *text;
}
}  // namespace

void set_io_error_text(const std::string& text) {
  std::lock_guard<std::mutex> guard(text_lock);
  last_text() = text;
}

std::string io_error_text() {
  std::lock_guard<std::mutex> guard(text_lock);
  return last_text();
}

}  // namespace qr
