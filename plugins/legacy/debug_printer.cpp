#include "plugins/legacy/debug_printer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "plugins/legacy/printer_format.h"

namespace qr::legacyset {

namespace {

struct printer_state {
  std::mutex lock;
  FILE* file = nullptr;
  bool to_stdout = false;
  int level = 0;
};

printer_state& printer() {
  static printer_state p;
  return p;
}

// Applies one option; false when the rest of the text must not be printed.
bool apply_option(printer_state& p, const std::string& option) {
  if (option.rfind("file=", 0) == 0) {
    const std::string name = option.substr(5);
    if (name == "stdout") {
      p.to_stdout = true;
    } else if (FILE* f = std::fopen(name.c_str(), "a"); f != nullptr) {
      if (p.file != nullptr) std::fclose(p.file);
      p.file = f;
    }
  } else if (option == "-file") {
    if (p.file != nullptr) std::fclose(p.file);
    p.file = nullptr;
    p.to_stdout = false;
  } else if (option.size() > 1 && option[0] == '+') {
    p.level = std::atoi(option.c_str() + 1);
  } else if (option.size() > 1 && option[0] == '@') {
    return std::atoi(option.c_str() + 1) <= p.level;
  }
  return true;
}

}  // namespace

int duv_vpdbg(const char* format, va_list args) {
  if (format == nullptr) return 0;
  auto& p = printer();
  std::lock_guard<std::mutex> guard(p.lock);
  const char* text = format;
  bool print = true;
  while (*text == '!') {
    const char* end = std::strchr(text + 1, '!');
    if (end == nullptr) break;
    print = apply_option(p, std::string(text + 1, end)) && print;
    text = end + 1;
  }
  if (!print || *text == 0 || (p.file == nullptr && !p.to_stdout)) return 0;
  std::string out;
  va_list copy;
  va_copy(copy, args);
  const bool ok = printer_format(out, text, copy);
  va_end(copy);
  if (!ok) return -1;
  if (p.file != nullptr) {
    std::fwrite(out.data(), 1, out.size(), p.file);
    std::fflush(p.file);
  }
  if (p.to_stdout) std::fwrite(out.data(), 1, out.size(), stdout);
  return static_cast<int>(out.size());
}

int duv_pdbg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = duv_vpdbg(format, args);
  va_end(args);
  return n;
}

}  // namespace qr::legacyset
