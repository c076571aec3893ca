#pragma once
// Test fixture: a machine without real SCSI devices (an empty sysfs tree), emulated devices
// in fresh folders, and a started transport over them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/tests/temp_folder.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/fixed_sense.h"
#include "platform/scsi/scsi_opcodes.h"
#include "platform/scsi/transport.h"

namespace qr::scsi::test {

class EmulatedBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QR_SCSI_SYSFS", root_.make("sysfs").c_str(), 1);
    ::setenv("QR_REGISTRY_ROOT", root_.make("registry").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QR_SCSI_SYSFS");
    ::unsetenv("QR_SCSI_DEVICES");
    ::unsetenv("QR_REGISTRY_ROOT");
  }

  // A device folder with the given settings lines ("name=value").
  std::string device(const std::string& name, const std::vector<std::string>& settings) {
    const std::string folder = root_.make(name);
    std::ofstream out(folder + "/device.ini");
    for (const auto& line : settings) out << line << '\n';
    return folder;
  }
  // Puts the devices on the emulated bus 0 at targets 0, 1, ...
  static void configure(const std::vector<std::string>& folders) {
    std::string list;
    for (size_t t = 0; t < folders.size(); ++t)
      list += "0:" + std::to_string(t) + ":0=emu:" + folders[t] + ";";
    ::setenv("QR_SCSI_DEVICES", list.c_str(), 1);
  }
  // ... and starts the transport.
  void start(const std::vector<std::string>& folders) {
    configure(folders);
    ASSERT_EQ(bus_.start(), support_complete + 1);
  }

  // Sends a CDB to target `t`; data in or out through `data`.
  outcome send(int t, std::vector<uint8_t> cdb, direction dir = direction::none,
               std::vector<uint8_t>* data = nullptr) {
    command cmd;
    std::copy(cdb.begin(), cdb.end(), cmd.cdb.begin());
    cmd.cdb_length = cdb_length_of(cdb[0]);
    cmd.dir = dir;
    if (data) {
      cmd.data = data->data();
      cmd.length = data->size();
    }
    return bus_.execute(0, t, 0, cmd);
  }

  static bool good(const outcome& o) {
    return o.request == request_complete && o.target == target_good;
  }
  // "KK/AA/QQ" of a check condition, "good" otherwise.
  static std::string sense_text(const outcome& o) {
    if (good(o)) return "good";
    char text[16];
    std::snprintf(text, sizeof text, "%X/%02X/%02X", sense_key_of(o.sense), sense_asc_of(o.sense),
                  sense_ascq_of(o.sense));
    return text;
  }
  static int32_t information(const outcome& o) { return int32_t(get_be(&o.sense[3], 4)); }

  qr::testing::temp_folder root_;
  transport bus_;
};

}  // namespace qr::scsi::test
