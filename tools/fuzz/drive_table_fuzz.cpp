// Fuzz target: the drive table reader; what it read is written out again.
#include "devices/scsi/drive_table.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::drive_table table;
  if (table.load(qr::fuzz::put_input("drives.xml", data, size))) (void)table.to_xml();
  return 0;
}
