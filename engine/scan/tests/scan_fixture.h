#pragma once
// A backup of drive C: (a fresh folder) through the tree bundle and the engine's own bundles
// into a set held in memory, and an import of that set. The index lines the bundles write,
// the catalogue rows they record and the transport's messages are collected.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/stream_session.h"
#include "engine/bundle/tests/memory_device.h"
#include "engine/item/item_job.h"
#include "engine/plugin/plugin_table.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::engine::testing {

// A catalogue row of either kind as one comparable text.
using row_text = std::string;

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string c_host() const { return root_.path() + "/c"; }
  // Writes the job script "C:\job.xml" with the given inclusions and exclusions trees and
  // plug-in items.
  void write_script(const std::string& inclusions_tree, const std::string& exclusions_tree,
                    const std::string& abstractions = "");
  // Backs up "tree://C:\job.xml"; the lines, rows and messages are kept.
  void backup();
  // Imports the set into fresh rows (import_rows_).
  void import_set();
  bool saw_message(const std::string& part) const;
  // The set "D:\sets\tree" for an activity.
  bundle::stream_job set_job(const std::string& activity) const;

  qr::testing::temp_folder root_;
  bundle::testing::memory_device device_;
  std::unique_ptr<bundle::BUNDLE_TRANSPORT_S> transport_;
  bundle::stream_session session_;
  job_params params_;
  std::string key_;  // the set's key; empty: a plain set
  int32_t stop_immed_ = 0;
  int32_t stop_after_file_ = 0;
  item_job job_;
  plugin_table table_;
  std::vector<std::string> lines_;
  std::vector<row_text> backup_rows_;
  std::vector<row_text> import_rows_;
};

}  // namespace qr::engine::testing
