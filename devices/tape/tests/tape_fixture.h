#pragma once
// Test fixture for the tape stream: emulated drives and changers, drive tables in a folder of
// the test's own, no real pauses, and the tape layer's log lines collected.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/scsi/tests/scsi_fixture.h"
#include "devices/tape/tape_log.h"
#include "devices/tape/tape_stream.h"
#include "devices/tape/tape_waits.h"

namespace qr::test {

inline std::vector<std::string>& tape_log_lines() {
  static std::vector<std::string> lines;
  return lines;
}

class TapeStreams : public ScsiDevices {
 protected:
  void SetUp() override {
    ScsiDevices::SetUp();
    map_tables();
    set_tape_sleep([](int) {});
    tape_log_lines().clear();
    set_tape_log(2, "", [](const char* text) { tape_log_lines().push_back(text); });
  }
  void TearDown() override {
    set_tape_log(0, "", nullptr);
    set_tape_sleep(nullptr);
    ScsiDevices::TearDown();
  }

  // One drive at target 0.
  std::string one_drive(std::vector<std::string> settings = {}) {
    settings.insert(settings.begin(), {"vendor=QUORLITH", "product=Tape"});
    drive_ = tape("drive", settings);
    configure({drive_});
    return drive_;
  }
  // A drive at target 3 LUN 0 with a changer of `slots` empty tapes at LUN 1.
  void drive_and_changer(int slots, std::vector<std::string> settings = {}) {
    settings.insert(settings.begin(), {"vendor=QUORLITH", "product=Tape"});
    drive_ = device("drive", [&] {
      auto s = settings;
      s.insert(s.begin(), "type=tape");
      return s;
    }());
    changer_ = device("changer", {"type=changer", "vendor=QUORLITH", "product=Changer",
                                  "slots=" + std::to_string(slots), "drive0=" + drive_});
    for (int i = 0; i < slots; ++i) std::ofstream(slot_tape(i));
    ::setenv("QR_SCSI_DEVICES", ("0:3:0=emu:" + drive_ + ";0:3:1=emu:" + changer_).c_str(), 1);
  }
  std::string slot_tape(int i) const { return changer_ + "/slot" + std::to_string(i) + ".tap"; }
  std::string drive_tape() const { return drive_ + "/medium.tap"; }

  // A stream opened on `open` for `mode` ("w", "a", "r2", ...); null when prepare failed.
  std::unique_ptr<tape_stream> open(const std::string& open_text, const std::string& mode,
                                    bool threaded = true, int* result = nullptr) {
    auto s = std::make_unique<tape_stream>();
    s->set_threading(threaded ? "on" : "off");
    int m = 0;
    if (!s->parse_open_string(open_text) || !s->parse_mode(mode, &m)) return nullptr;
    const int r = s->prepare(m);
    if (result) *result = r;
    if (r != 0) {
      for (const auto& l : tape_log_lines()) std::fputs(l.c_str(), stderr);
      return nullptr;
    }
    return s;
  }

  // Closes and drops the stream, which gives up its drive.
  static int close(std::unique_ptr<tape_stream>& s) {
    const int r = s->close_by_mode(false);
    s.reset();
    return r;
  }
  static std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7 + i / 251);
    return v;
  }
  static std::array<uint8_t, set_record_size> record(uint32_t id, const std::string& name,
                                                     uint32_t carried = 0) {
    tape_set_record r;
    r.set_id = id;
    r.carried = carried;
    r.created = 1000000000;
    r.set_name = name;
    r.volume_name = "Volume";
    return r.bytes();
  }
  // Writes the whole of `data`, going on after media changes.
  static int write_all(tape_stream& s, const std::vector<uint8_t>& data) {
    uint32_t count = 0;
    return s.write(data.data(), uint32_t(data.size()), &count);
  }
  // Reads until the set's end or another result; the bytes read.
  static std::vector<uint8_t> read_all(tape_stream& s, int* last = nullptr) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(50000);
    for (;;) {
      uint32_t n = 0;
      const int r = s.read(buffer.data(), uint32_t(buffer.size()), &n, false);
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
      s.last_result = r;
      if (r != stream_ok && r != stream_media_changed) {
        if (last) *last = r;
        return out;
      }
    }
  }
  // mtdump's listing of a tape image, one line per object, without the file name line.
  static std::string mtdump(const std::string& image) {
    std::string out;
    FILE* p = ::popen(("mtdump '" + image + "' 2>&1").c_str(), "r");
    if (!p) return out;
    char line[512];
    while (std::fgets(line, sizeof line, p))
      if (std::string(line).rfind("Processing input", 0) != 0) out += line;
    ::pclose(p);
    return out;
  }
  static std::string python(const std::string& script) {
    std::string out;
    FILE* p = ::popen(("/usr/bin/python3 -c \"" + script + "\" 2>&1").c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) out += line;
    if (p) ::pclose(p);
    return out;
  }
  static bool logged(const std::string& text) {
    for (const auto& l : tape_log_lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  std::string drive_, changer_;
};

}  // namespace qr::test
