#pragma once
// Test fixture: emulated CD/DVD writers in fresh folders, mapped as CD-ROM drive letters, and
// drive objects prepared on them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "disc/cd_drive.h"
#include "disc/disc_log_file.h"
#include "disc/disc_transport.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::disc::testing {

class EmulatedDrives : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QR_REGISTRY_ROOT", root_.make("registry").c_str(), 1);
    ASSERT_TRUE(transport_.Initialize(&log_));
  }
  void TearDown() override {
    ::unsetenv("QR_DRIVES");
    ::unsetenv("QR_REGISTRY_ROOT");
    fs::reload_drive_map();
  }

  // A writer folder with the given profile lines ("name=value"; "type=mmc" is added).
  std::string writer(const std::string& name, const std::vector<std::string>& settings) {
    const std::string folder = root_.make(name);
    std::ofstream out(folder + "/device.ini");
    out << "type=mmc\n";
    for (const auto& line : settings) out << line << '\n';
    return folder;
  }
  // Puts a disc of `kind` into the writer (medium.txt lines after the kind).
  static void insert(const std::string& folder, const std::string& kind,
                     const std::vector<std::string>& more = {}) {
    std::ofstream out(folder + "/medium.txt");
    out << "kind=" << kind << '\n';
    for (const auto& line : more) out << line << '\n';
  }
  // Maps each (letter, folder) as a CD-ROM drive with that device.
  void map(const std::vector<std::pair<char, std::string>>& drives) {
    std::string list;
    for (const auto& [letter, device] : drives) {
      list += std::string(1, letter) + "=" + root_.make(std::string("mnt") + letter) +
              ",type=cdrom";
      if (!device.empty()) list += ",device=" + device;
      list += ";";
    }
    ::setenv("QR_DRIVES", list.c_str(), 1);
    fs::reload_drive_map();
  }
  // One writer mapped as E: and a drive object prepared on it.
  std::unique_ptr<CCDDrive> drive(const std::vector<std::string>& settings,
                                  const std::string& kind = "") {
    folder_ = writer("writer" + std::to_string(++writers_), settings);
    if (!kind.empty()) insert(folder_, kind);
    map({{'E', folder_}});
    auto d = std::make_unique<CCDDrive>();
    EXPECT_TRUE(d->Initialize(&transport_, 'E', &log_));
    return d;
  }

  qr::testing::temp_folder root_;
  DiscLogFile log_;
  DiscTransport transport_;
  std::string folder_;
  int writers_ = 0;
};

// Profiles of the drives the tests use.
inline const std::vector<std::string> cd_writer = {"vendor=QUORLITH", "product=CD WRITER",
                                                   "writes=cdr,cdrw", "underrun=buf"};
inline const std::vector<std::string> dvd_writer = {
    "vendor=QUORLITH", "product=DVD MULTI", "writes=cdr,cdrw,dvdr,dvdrw,dvdpr,dvdprw,dvdram",
    "underrun=switchable", "raw=1", "rw_subcode=1"};

}  // namespace qr::disc::testing
