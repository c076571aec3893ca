#pragma once
// A job backing up files of drive C: into a set held in memory and reading them back, in
// place or beneath drive D:. Both drives are fresh folders; the transport's messages are
// collected so tests can look for them.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/stream_session.h"
#include "engine/bundle/tests/memory_device.h"
#include "engine/item/item_job.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::engine::testing {

class ItemTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string c_host() const { return root_.path() + "/c"; }
  std::string d_host() const { return root_.path() + "/d"; }
  std::string outside_host() const { return root_.path() + "/outside"; }

  // Opens a set for the operation; the transport is ready for items. False when it did not
  // open.
  bool open_set(int32_t op, const char* key = "");
  // Closes the set: its close result; after a good backup the owed archive bits are cleared.
  int close_set();
  // Backs up the files (Windows paths on C:) into a new set.
  void backup(const std::vector<std::string>& paths, const char* key = "");
  // Restores (or verifies) every item of the set; a restore writes its files on
  // `restore_workers_` worker threads (none: in turn).
  void read_back(int32_t op, const char* key = "");

  bool saw_message(const std::string& part) const;
  void clear_messages();
  std::vector<std::string> messages() const;
  // The warnings and errors among them, each after its level as the log writes it
  // ("WARNING: ", "ERROR: ").
  std::vector<std::string> complaints() const;

  // Writes a file item by hand (the set must be open for a backup); its properties declare
  // `declared_size` when one is given, else the body's size.
  void write_raw_item(const std::string& item_path, const std::vector<uint8_t>& body,
                      uint32_t acl_size = 0, const std::vector<uint8_t>& descriptor = {},
                      const std::string& declared_size = "");

  qr::testing::temp_folder root_;
  bundle::testing::memory_device device_;
  std::unique_ptr<bundle::BUNDLE_TRANSPORT_S> transport_;
  bundle::stream_session session_;
  job_params params_;
  int32_t stop_immed_ = 0;
  int32_t stop_after_file_ = 0;
  item_job job_;
  unsigned restore_workers_ = 0;
  std::vector<std::string> nested_;  // items handed back to the dispatch
};

// Host-file helpers.
void write_host_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_host_file(const std::string& path);
std::vector<uint8_t> pattern_bytes(size_t n, uint8_t seed = 1);
// The output of a command (its standard output), and its exit status in `status`.
std::string run_command(const std::string& command, int* status = nullptr);
std::string quoted(const std::string& path);

}  // namespace qr::engine::testing
