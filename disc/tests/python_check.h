#pragma once
// Vectors computed outside our code: a Python script (standard library only) run by
// /usr/bin/python3 with arguments, its output split into lines.
#include <sstream>
#include <string>
#include <vector>

#include "disc/tests/image_fixture.h"

namespace qr::disc::testing {

inline std::vector<std::string> python_lines(const std::string& script,
                                             const std::vector<std::string>& args = {}) {
  std::string line = "/usr/bin/python3 -B -c " + shell_quoted(script);
  for (const std::string& a : args) line += " " + shell_quoted(a);
  const command_result result = run(line);
  std::vector<std::string> lines;
  std::istringstream in(result.output);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  if (result.status != 0) lines.insert(lines.begin(), "python failed: " + result.output);
  return lines;
}

inline std::string hex(const uint8_t* data, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

}  // namespace qr::disc::testing
