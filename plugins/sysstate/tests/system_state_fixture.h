#pragma once
// A computer for the system-state tests: drive C: a fresh folder, the program's home folder
// C:\home (also the current directory, holding the staging folder), its own registry, emulated
// providers under their own root, the catalogue's engine tables open for job "5f3a9c01", and
// the engine of recording_engine.h.

#include <filesystem>
#include <string>

#include "catalog/qrcatalog.h"
#include "catalog/tests/catalog_fixture.h"

namespace qr::sysstate::testing {

class SystemStateTest : public catalog::testing::CatalogTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path drive() const { return drive_.path(); }
  std::filesystem::path home() const { return drive() / "home"; }
  std::filesystem::path staging() const { return home() / "System"; }
  std::filesystem::path providers() const { return providers_.path(); }
  // Sets or (null) removes the configured SysVol folder.
  void set_sysvol(const char* windows_path);
  // Writes a file below drive C: (a path relative to its root), making its folders.
  void write(const std::string& relative, const std::string& bytes);

 private:
  qr::testing::temp_folder providers_;
  std::filesystem::path previous_directory_;
};

}  // namespace qr::sysstate::testing
