#pragma once
// Making test tapes at test time: the scripts beside the tests, run by the system's Python,
// and the outside archivers.

#include <string>
#include <vector>

namespace qr::legacy {
class foreign_tape_reader;
}

namespace qr::legacy::testing {

// Runs a shell command; its output (stdout) is returned, and `ok` tells whether it exited 0.
std::string run(const std::string& command, bool* ok = nullptr);
// The path of a script beside the tests.
std::string script(const std::string& name);
// "/usr/bin/python3 <script> args".
std::string python(const std::string& name, const std::string& args);
// Single-quoted for the shell.
std::string shell_quoted(const std::string& text);
// Writes a file with the given content.
void write_file(const std::string& path, const std::string& content);
// Sets a file's modification time.
void set_modified(const std::string& path, long seconds);

// The whole item stream of a reader, taken in pieces of `piece` bytes, parsed into items.
struct stream_item {
  std::string name;
  std::string data;
  bool directory = false;
  uint16_t dos_date = 0, dos_time = 0;
  uint8_t form = 0;
};
std::vector<stream_item> parse_item_stream(const std::string& stream);
// Reads the item stream until a read gives other than read_ok; returns that result.
int read_stream(foreign_tape_reader& reader, size_t piece, std::string& stream);

}  // namespace qr::legacy::testing
