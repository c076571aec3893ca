#pragma once
// What an outside checker (isoinfo, 7z, bsdtar, xorriso, cmp) prints for a command line, for
// tests whose output other programs must read. Standard error is folded in.

#include <cstdio>
#include <string>

namespace qr::testing {

struct tool_result {
  int status = -1;  // as pclose gives it
  std::string output;
};

inline tool_result run_tool(const std::string& command) {
  tool_result r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) r.output.append(chunk, n);
  r.status = ::pclose(pipe);
  return r;
}

}  // namespace qr::testing
