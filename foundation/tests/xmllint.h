#pragma once
// xmllint's verdict on a file, for tests whose output other XML readers must accept.

#include <cstdio>
#include <string>

namespace qr::testing {

// xmllint's error output for the file, or "" when it accepts it.
inline std::string xmllint_verdict(const std::string& host_path) {
  const std::string command = "xmllint --noout '" + host_path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<xmllint did not run>";
  std::string out;
  char chunk[512];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  const int status = pclose(pipe);
  return status == 0 ? out : out + "<exit " + std::to_string(status) + ">";
}

}  // namespace qr::testing
