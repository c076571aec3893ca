/*
 * Runs outside commands for the fixtures and turns a reader's output into items that tests can
 * compare. Command lines are put together from script, python and shell_quoted and passed to run.
 * On the reading side, read_stream collects the whole stream and parse_item_stream then cuts it
 * into records and data.
 */
#include "devices/legacy/tests/fixture_tools.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "devices/legacy/foreign_tape_reader.h"
#include "devices/legacy/legacy_codes.h"
#include "devices/legacy/legacy_format.h"

namespace qr::legacy::testing {

std::string run(const std::string& command, bool* ok) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    if (ok) *ok = false;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose gives a wait status, which is 0 only when the command exited normally with 0.
  if (ok) *ok = status == 0;
  return output;
}

std::string script(const std::string& name) {
  return std::string(QR_LEGACY_TEST_SCRIPTS) + "/" + name;
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and opens
  // them again: a'b becomes 'a'\''b'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string python(const std::string& name, const std::string& args) {
  return "/usr/bin/python3 " + shell_quoted(script(name)) + " " + args;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

void set_modified(const std::string& path, long seconds) {
  const timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimes(path.c_str(), times);
}

std::vector<stream_item> parse_item_stream(const std::string& stream) {
  std::vector<stream_item> items;
  size_t at = 0;
  // Data follows its record without padding. A remainder shorter than a record is ignored, and an
  // item whose data is cut off keeps just the bytes present.
  while (at + record::long_size <= stream.size()) {
    const auto* rec = reinterpret_cast<const uint8_t*>(stream.data() + at);
    stream_item item;
    uint32_t length = 0;
    std::memcpy(&length, rec + record::data_length, 4);
    std::memcpy(&item.dos_date, rec + record::dos_date, 2);
    std::memcpy(&item.dos_time, rec + record::dos_time, 2);
    item.directory = rec[record::attributes] & record::directory;
    item.form = rec[record::form];
    item.name = reinterpret_cast<const char*>(rec + record::name);
    at += record::long_size;
    item.data = stream.substr(at, length);
    at += length;
    items.push_back(item);
  }
  return items;
}

int read_stream(foreign_tape_reader& reader, size_t piece, std::string& stream) {
  std::vector<uint8_t> buffer(piece);
  for (;;) {
    size_t count = 0;
    const int result = reader.read(buffer.data(), piece, count);
    // Appending before the result is tested keeps bytes that arrive together with an end or a
    // failure.
    stream.append(reinterpret_cast<const char*>(buffer.data()), count);
    if (result != read_ok) return result;
  }
}

}  // namespace qr::legacy::testing
