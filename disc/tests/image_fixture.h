#pragma once
// A test drive C: on a fresh folder, with helpers to lay out source trees, build images from
// them and question the images with outside tools (isoinfo, xorriso, 7z, bsdtar).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/iso_image_builder.h"
#include "foundation/tests/temp_drive.h"

namespace qr::disc::testing {

struct command_result {
  int status = -1;
  std::string output;
};

// Runs a shell command line (tool checks only), standard error folded into the output.
command_result run(const std::string& command);
// The same with the standard output alone, for a tool whose notes on standard error (xorriso's
// banner) would spoil a listing: they go to the test's log.
command_result run_stdout(const std::string& command);
// A text quoted for the shell.
std::string shell_quoted(const std::string& text);

class image_test : public qr::testing::temp_drive_test {
 protected:
  // Writes a file below the drive's folder, making its folders.
  void write(const std::string& name, const std::string& bytes);
  // The Windows path of a name below the drive's folder ("C:\name" with '\').
  static std::string win(const std::string& name);
  // Streams a builder (or any source) into an image file below the drive; true on success.
  bool build(CDataSource& source, const std::string& image_name);
  // The image file's host path.
  std::string image(const std::string& image_name) const { return host(image_name); }
  // A builder whose cache file lies on the test drive.
  void prepare(CIsoImageBuilder& builder);
  // Reads a file through the image's Joliet tree with isoinfo.
  std::string extract_joliet(const std::string& image_name, const std::string& iso_path,
                             const std::string& extra = "");
};

}  // namespace qr::disc::testing
