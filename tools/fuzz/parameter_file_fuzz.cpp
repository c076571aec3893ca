// Fuzz target: the drive layer's parameter file reader, and lookups in what it read.
#include <cstring>

#include "devices/scsi/ini_file.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::IniFile ini;
  if (ini.load(qr::fuzz::put_input("param.ini", data, size)) != 1) return 0;
  // The sum keeps the lookups from being optimised away.
  volatile size_t found = 0;
  for (const char* key : {"testeov", "scsitrace", "read_length", "threading", "no network"})
    if (const char* value = ini.get("Regparm", key)) found = found + std::strlen(value);
  return 0;
}
