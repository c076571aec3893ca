// Fuzz target: the registry's hive text reader. A hive it takes must be written back within
// the bound the reader keeps, and the text written must read again.
#include <cstdlib>
#include <string_view>

#include "platform/registry/hive_format.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qr::reg;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  key_node root;
  if (!read_hive_text(text, root)) return 0;
  const std::string written = write_hive_text(root);
  // A header costs at most eight bytes per unit of its path (a five-byte escape, and the
  // brackets and line end of each key); a value line at most six per byte read (a text that
  // cannot be written as one becomes hex pairs).
  const size_t bound = 8 * (hive_path_growth * size + hive_path_slack) + 6 * size + 64;
  if (written.size() > bound) std::abort();
  key_node again;
  if (!read_hive_text(written, again)) std::abort();
  return 0;
}
