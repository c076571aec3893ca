#pragma once
// Helpers shared by the engine's tests: a private temporary folder, whole-file reads and
// writes, and running the outside Python checkers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/xbase/field_def.h"
#include "platform/xbase/table.h"

namespace qr::xbase::testing {

class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);

// Runs /usr/bin/python3 with a script of the tests' folder; gives the exit status and what it
// wrote to its standard output.
int run_checker(const std::string& script, const std::vector<std::string>& args,
                std::string& output);

// Appends one row of texts (by column order; numbers as text) and checks each step.
void append_row(table& t, const std::vector<std::string>& values);
// The current row's column as text, with trailing blanks dropped.
std::string text_of(const table& t, std::string_view column);

}  // namespace qr::xbase::testing
