/*
 * Turns a byte buffer into a real file for readers that open their input by path. The first call
 * creates a temporary folder and makes it drive C:; later calls reuse it, and a repeated name
 * overwrites the earlier input.
 */
#include "tools/fuzz/fuzz_input.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/fs/drive_map.h"

namespace qr::fuzz {
namespace {

// The folder behind drive C: for the life of the process.
class scratch_drive {
 public:
  scratch_drive() {
    const char* base = std::getenv("TMPDIR");
    folder_ = std::string(base && *base ? base : "/tmp") + "/qr-fuzz-XXXXXX";
    // mkdtemp fills in the X's in place, so folder_ holds the real name from here on.
    if (!::mkdtemp(folder_.data())) std::abort();
    ::setenv("QR_DRIVES", ("C=" + folder_).c_str(), 1);
    fs::reload_drive_map();
  }
  ~scratch_drive() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace

std::string put_input(const std::string& name, const uint8_t* data, size_t size) {
  static const scratch_drive drive;
  const std::filesystem::path file = drive.folder() + "/" + name;
  std::filesystem::create_directories(file.parent_path());
  // The unnamed stream closes when this statement ends, before the path is returned.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  std::string path = "C:\\" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace qr::fuzz
