// The driver of a fuzz target built without libFuzzer: it reads each file named on the command
// line (every file of a named folder) and gives the target the whole input and the input cut
// short at evenly spaced lengths, so a seed of a real output also tries its truncations.
// Without arguments it reads standard input. It runs each input once; no random search.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/fuzz/fuzz_input.h"

namespace {

constexpr size_t cuts = 64;

void run_with_cuts(const std::string& input) {
  const auto* data = reinterpret_cast<const uint8_t*>(input.data());
  for (size_t i = 0; i < cuts && i < input.size(); ++i)
    LLVMFuzzerTestOneInput(data, input.size() * i / cuts);
  LLVMFuzzerTestOneInput(data, input.size());
}

std::string read_all(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    run_with_cuts(read_all(std::cin));
    return 0;
  }
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path named(argv[i]);
    if (!std::filesystem::is_directory(named)) {
      files.push_back(named);
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(named))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << file << "\n";
      return 1;
    }
    run_with_cuts(read_all(in));
    std::cout << "ran " << file.filename().string() << "\n";
  }
  return 0;
}
