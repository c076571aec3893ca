/*
 * Shell commands run through a pipe that collects their output and exit code, and extraction from
 * an image goes the same way. The fixture's methods take names relative to the test drive: host
 * paths serve the outside tools, while the builder gets "C:\" paths.
 */
#include "disc/tests/image_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qr::disc::testing {

namespace {

// Status stays -1 if the pipe can't be opened, and is also -1 when the shell didn't exit normally,
// such as on a signal.
command_result captured(const std::string& line) {
  command_result result;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return result;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

// The braces make the redirection cover a whole list such as "a; b", not just its last command.
command_result run(const std::string& command) { return captured("{ " + command + "; } 2>&1"); }

command_result run_stdout(const std::string& command) { return captured(command); }

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  // A single quote can't be escaped inside single quotes, so it closes, adds \' and reopens: it's
  // becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void image_test::write(const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(host(name)).parent_path());
  put(name, bytes);
}

std::string image_test::win(const std::string& name) {
  std::string path = "C:\\" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

bool image_test::build(CDataSource& source, const std::string& image_name) {
  return source.Setup(win(image_name), std::string(), nullptr);
}

void image_test::prepare(CIsoImageBuilder& builder) {
  builder.SetImageCacheFile(win("Quorlith.isf"));
}

std::string image_test::extract_joliet(const std::string& image_name, const std::string& iso_path,
                                       const std::string& extra) {
  // extra goes in unquoted so that it can hold several options; the exit status is dropped, so
  // callers see only the output.
  return run_stdout("isoinfo -J " + extra + " -i " + shell_quoted(image(image_name)) + " -x " +
                    shell_quoted(iso_path))
      .output;
}

}  // namespace qr::disc::testing
