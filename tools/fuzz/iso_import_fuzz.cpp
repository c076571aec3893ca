// Fuzz target: the multisession import, given the input as an image file, read with ISO 9660
// names and with Joliet names.
#include "disc/import_iso_track.h"
#include "disc/iso_image_builder.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string image = qr::fuzz::put_input("import.iso", data, size);
  for (const bool joliet : {false, true}) {
    qr::disc::CIsoImageBuilder builder;
    qr::disc::CImportISOTrack importer;
    importer.ImportFromFile(image, &builder, joliet);
  }
  return 0;
}
